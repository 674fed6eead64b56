// The demo Mac's bundles carry real .icns icons that Qt's image plugins read,
// and the window's icon provider shows each bundle's own icon.
#include <QGuiApplication>
#include <QImageReader>
#include <QTest>
#include <QUrl>
#include <fstream>

#include "BuiltMac.h"
#include "app/icons/IconProviders.h"

using tarnwick::testing::BuiltMac;

class BundleIconTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        std::ifstream in(TARNWICK_DEMO_DESCRIPTION);
        description_ = nlohmann::json::parse(in);
        mac_ = std::make_unique<BuiltMac>(description_);
    }

    void demoIconsReadAsIcns() {
        int checked = 0;
        for (const auto& app : description_["apps"]) {
            if (!app.contains("icon")) continue;
            const std::string path = app["path"];
            const QString bundle = QString::fromStdString(
                path.starts_with("~/") ? mac_->host().home + path.substr(1) : mac_->path(path));
            const QString file = tarnwick::app::bundleIconFile(bundle);
            QVERIFY2(file.endsWith("/Contents/Resources/AppIcon.icns"), qPrintable(bundle));

            QImageReader reader(file, "icns");
            QVERIFY2(reader.canRead(), qPrintable(file + ": " + reader.errorString()));
            QCOMPARE(reader.imageCount(), 2);  // 128 and 256 points square
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(file + ": " + reader.errorString()));
            QCOMPARE(image.width(), image.height());
            QVERIFY(image.width() == 128 || image.width() == 256);
            // A rounded, opaque square with transparent corners.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 4)), 255);
            ++checked;
        }
        QVERIFY(checked >= 10);
    }

    // What the window shows: the bundle's own icon, not the generic one.
    void providerShowsTheBundlesOwnIcon() {
        const QString bundle =
            QString::fromStdString(mac_->path("/Applications/Marigold Photos.app"));
        QImageReader reader(tarnwick::app::bundleIconFile(bundle), "icns");
        const QImage own =
            reader.read().scaled(56, 56, Qt::KeepAspectRatio, Qt::SmoothTransformation);

        tarnwick::app::BundleIconProvider provider;
        QSize size;
        const QImage shown = provider.requestImage(
            QString::fromUtf8(QUrl::toPercentEncoding(bundle)), &size, QSize(56, 56));
        QCOMPARE(size, QSize(56, 56));
        // Compare the colour of the square beside its letter.
        QCOMPARE(shown.pixelColor(10, 28), own.pixelColor(10, 28));
        QCOMPARE(shown.pixelColor(10, 28).alpha(), 255);
    }

  private:
    nlohmann::json description_;
    std::unique_ptr<BuiltMac> mac_;
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    BundleIconTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BundleIconTest.moc"
