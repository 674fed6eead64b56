#include "app/desktop/DesktopServices.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

namespace tarnwick::app {

QString settingsPaneName(const QUrl& url) {
    const QString text = url.toString();
    if (text.endsWith(u"Privacy_AllFiles"))
        return QStringLiteral("Privacy & Security › Full Disk Access");
    if (text.endsWith(u"Privacy_AppBundles"))
        return QStringLiteral("Privacy & Security › App Management");
    if (text.contains(u"LoginItems")) return QStringLiteral("General › Login Items & Extensions");
    return QStringLiteral("the pane named by the URL");
}

DesktopServices::DesktopServices(Host host, QObject* parent)
    : QObject(parent), host_(std::move(host)) {}

bool DesktopServices::opensMacPlaces() const {
#ifdef Q_OS_MACOS
    return !host_.isSimulated();
#else
    return false;
#endif
}

void DesktopServices::setNotice(const QString& text) {
    notice_ = text;
    emit noticeChanged();
}

void DesktopServices::clearNotice() {
    setNotice({});
}

void DesktopServices::revealInFileManager(const QString& path) {
#ifdef Q_OS_MACOS
    // The Finder selects the item itself; a Mac has no file manager on D-Bus, where
    // the call below would block for its whole time limit.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QProcess::startDetached(QStringLiteral("/usr/bin/open"), {QStringLiteral("-R"), absolute}))
        setNotice(QStringLiteral("The Finder could not show %1")
                      .arg(QString::fromStdString(host_.displayPath(path.toStdString()))));
    return;
#endif
    const QUrl url = QUrl::fromLocalFile(path);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{url.toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ReplyMessage) return;
    // Without a file manager on the bus, open the folder that holds the item.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        setNotice(QStringLiteral("No file manager could show %1")
                      .arg(QString::fromStdString(host_.displayPath(path.toStdString()))));
}

void DesktopServices::openMacApplication(const QString& macPath) {
    if (opensMacPlaces()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(macPath));
        return;
    }
    const QString name = QFileInfo(macPath).completeBaseName();
    setNotice(QStringLiteral("On a Mac this opens %1.").arg(name));
}

void DesktopServices::openSettingsPane(const QUrl& url) {
    if (opensMacPlaces()) {
        QDesktopServices::openUrl(url);
        return;
    }
    setNotice(QStringLiteral("On a Mac this opens System Settings › %1 (%2).")
                  .arg(settingsPaneName(url), url.toString()));
}

void DesktopServices::copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}  // namespace tarnwick::app
