#include "app/icons/SystemIcons.h"

#include <QHash>

namespace tarnwick::app {

QString themeIconName(const QString& systemSymbolName) {
    // The one table from the system symbols the window names to the theme's icons.
    static const QHash<QString, QString> table{
        {"trash", "user-trash"},
        {"trash.square", "user-trash-full"},
        {"magnifyingglass", "edit-find"},
        {"xmark.circle.fill", "edit-clear"},
        {"sparkle.magnifyingglass", "system-search"},
        {"app.badge.checkmark", "application-x-executable"},
        {"exclamationmark.triangle", "dialog-warning"},
        {"exclamationmark.triangle.fill", "emblem-warning"},
        {"hand.raised.fill", "process-stop"},
        {"play.circle.fill", "media-playback-start"},
        {"lock.shield", "security-medium"},
        {"checkmark.circle.fill", "emblem-success"},
        {"checkmark", "checkmark"},
        {"xmark", "window-close"},
        {"lock.fill", "object-locked"},
        {"checkmark.seal", "security-high"},
        {"arrow.uturn.backward", "edit-undo"},
        {"clock.arrow.circlepath", "document-open-recent"},
    };
    return table.value(systemSymbolName);
}

}  // namespace tarnwick::app
