#include "app/AppEngine.h"

#include <QIcon>
#include <QQuickStyle>
#include <QSettings>
#include <QStandardPaths>

#include "app/icons/IconProviders.h"
#include "app/icons/SystemIcons.h"

namespace tarnwick::app {

AppEngine::AppEngine(Host host, LibraryOperations operations)
    : desktop_(std::make_unique<DesktopServices>(host)),
      viewModel_(std::make_unique<TarnwickViewModel>(host, std::move(operations))) {
    viewModel_->setDesktopServices(desktop_.get());
    rememberAppOrder(*viewModel_);
    prepareEngine(engine_);
}

void AppEngine::rememberAppOrder(TarnwickViewModel& viewModel) {
    // The one choice the window keeps between launches, in the user's settings (QSettings).
    auto settings = [] {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QStringLiteral("Tarnwick"), QStringLiteral("tarnwick"));
    };
    viewModel.setAppSortOrder(settings()->value(QLatin1String(kAppOrderKey)).toString());
    QObject::connect(
        &viewModel, &TarnwickViewModel::appSortOrderChanged, &viewModel, [&viewModel, settings] {
            settings()->setValue(QLatin1String(kAppOrderKey), viewModel.appSortOrder());
        });
}

AppEngine::~AppEngine() = default;

void AppEngine::prepareEngine(QQmlEngine& engine) {
    // Platforms without a desktop theme (offscreen, minimal) search only the
    // resources; the installed themes live in the XDG data folders.
    QStringList searchPaths = QIcon::themeSearchPaths();
    for (const QString& dir :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                   QStandardPaths::LocateDirectory))
        if (!searchPaths.contains(dir)) searchPaths << dir;
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(QString::fromLatin1(kIconThemeName));
    if (QQuickStyle::name().isEmpty()) QQuickStyle::setStyle(QStringLiteral("Fusion"));
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolIconProvider);
    engine.addImageProvider(QStringLiteral("bundleicon"), new BundleIconProvider);
}

bool AppEngine::loadMainWindow() {
    engine_.setInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue(viewModel_.get())},
         {QStringLiteral("desktop"), QVariant::fromValue(desktop_.get())}});
    engine_.load(QUrl(QStringLiteral("qrc:/Tarnwick/Main.qml")));
    return !engine_.rootObjects().isEmpty();
}

}  // namespace tarnwick::app
