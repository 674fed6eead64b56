#pragma once

#include <QQmlApplicationEngine>
#include <memory>

#include "app/desktop/DesktopServices.h"
#include "app/viewmodel/LibraryOperations.h"
#include "app/viewmodel/TarnwickViewModel.h"

namespace tarnwick::app {

// The window's parts put together: view model, desktop services, icon
// providers and the QML engine that shows Main.qml.
class AppEngine {
  public:
    AppEngine(Host host, LibraryOperations operations);
    ~AppEngine();

    // Loads qrc:/Tarnwick/Main.qml; false when it fails to load.
    bool loadMainWindow();
    // Prepares any engine to show the views (style, icons, import path).
    static void prepareEngine(QQmlEngine& engine);
    // Restores the application list's order of the last launch and keeps every change.
    static void rememberAppOrder(TarnwickViewModel& viewModel);
    static constexpr const char* kAppOrderKey = "appList/sortOrder";

    TarnwickViewModel& viewModel() { return *viewModel_; }
    DesktopServices& desktop() { return *desktop_; }
    QQmlApplicationEngine& engine() { return engine_; }

  private:
    std::unique_ptr<DesktopServices> desktop_;
    std::unique_ptr<TarnwickViewModel> viewModel_;
    QQmlApplicationEngine engine_;
};

}  // namespace tarnwick::app
