#include "app/icons/IconProviders.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QUrl>

#include "app/icons/SystemIcons.h"
#include "core/plist/PropertyList.h"

namespace tarnwick::app {

namespace {

QSize wantedSize(const QSize& requested, int fallback) {
    return QSize(requested.width() > 0 ? requested.width() : fallback,
                 requested.height() > 0 ? requested.height() : fallback);
}

}  // namespace

QPixmap SymbolIconProvider::requestPixmap(const QString& id, QSize* size,
                                          const QSize& requestedSize) {
    const QSize wanted = wantedSize(requestedSize, 32);
    const QPixmap pixmap = QIcon::fromTheme(themeIconName(id)).pixmap(wanted);
    if (size) *size = pixmap.size();
    return pixmap;
}

QString bundleIconFile(const QString& bundlePath) {
    const QString contents = bundlePath + QStringLiteral("/Contents");
    const auto info =
        PropertyList::readFile((contents + QStringLiteral("/Info.plist")).toStdString());
    if (!info) return {};
    const auto name = info->root()["CFBundleIconFile"].string();
    if (!name || name->empty()) return {};
    QString file = QString::fromStdString(*name);
    // The name comes from the bundle: it may only name a file in Resources.
    if (file.contains(u'/') || file == u".." || file == u".") return {};
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".icns");
    const QString path = contents + QStringLiteral("/Resources/") + file;
    const QFileInfo fileInfo(path);
    return fileInfo.isFile() ? path : QString();
}

QImage BundleIconProvider::requestImage(const QString& id, QSize* size,
                                        const QSize& requestedSize) {
    const QSize wanted = wantedSize(requestedSize, 64);
    QImage image;
    if (const QString file = bundleIconFile(QUrl::fromPercentEncoding(id.toUtf8()));
        !file.isEmpty()) {
        QImageReader reader(file);
        // An .icns holds several sizes; the reader gives the largest, scaled below.
        image = reader.read();
    }
    if (image.isNull())
        image =
            QIcon::fromTheme(QStringLiteral("application-x-executable")).pixmap(wanted).toImage();
    else
        image = image.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size) *size = image.size();
    return image;
}

}  // namespace tarnwick::app
