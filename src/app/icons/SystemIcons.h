#pragma once

#include <QString>

namespace tarnwick::app {

// The freedesktop icon-theme name that stands for a macOS system symbol name
// ("trash" → "user-trash"); empty for a name the table does not know.
QString themeIconName(const QString& systemSymbolName);

// The icon theme the window uses, installed from Debian.
inline constexpr const char* kIconThemeName = "breeze";

}  // namespace tarnwick::app
