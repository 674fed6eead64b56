#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include "platform/Host.h"

namespace tarnwick::app {

// What the window asks of the desktop: reveal an item in the file manager,
// open an application or a settings pane, copy a text. What exists only on a
// Mac (System Settings, Keychain Access) is named in `notice` instead when
// this is a simulated Mac or not a Mac at all.
class DesktopServices : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
  public:
    explicit DesktopServices(Host host, QObject* parent = nullptr);

    // Shows the item selected in the file manager (FileManager1 over D-Bus,
    // else its folder).
    Q_INVOKABLE void revealInFileManager(const QString& path);
    // Opens a macOS application given by its Mac path.
    Q_INVOKABLE void openMacApplication(const QString& macPath);
    Q_INVOKABLE void copyText(const QString& text);
    Q_INVOKABLE void clearNotice();
    void openSettingsPane(const QUrl& url);

    QString notice() const { return notice_; }
    // True when Mac-only places can really be opened here.
    bool opensMacPlaces() const;

  signals:
    void noticeChanged();

  private:
    void setNotice(const QString& text);

    Host host_;
    QString notice_;
};

// The System Settings pane a settings URL names, as a person calls it.
QString settingsPaneName(const QUrl& url);

}  // namespace tarnwick::app
