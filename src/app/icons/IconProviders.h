#pragma once

#include <QQuickImageProvider>

#include "platform/Host.h"

namespace tarnwick::app {

// "image://symbol/{system symbol name}": the theme icon the symbol maps to.
class SymbolIconProvider : public QQuickImageProvider {
  public:
    SymbolIconProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// "image://bundleicon/{percent-encoded bundle path}": the bundle's own icon
// (CFBundleIconFile in its Info.plist, an .icns in Contents/Resources), or the
// theme's generic application icon.
class BundleIconProvider : public QQuickImageProvider {
  public:
    BundleIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// The icon file a bundle names, when it names one that exists; else empty.
QString bundleIconFile(const QString& bundlePath);

}  // namespace tarnwick::app
