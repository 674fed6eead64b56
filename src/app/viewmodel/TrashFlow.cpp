// Applications dragged to the Trash while the window is open: the offer to
// review what they left behind.
#include "app/viewmodel/BackgroundTask.h"
#include "app/viewmodel/TarnwickViewModel.h"
#include "app/watch/TrashWatch.h"

namespace tarnwick::app {

void TarnwickViewModel::startTrashWatch() {
    if (!operations_.trashedApplication) return;
    trashWatch_ = std::make_unique<TrashWatch>(
        host_, makeFolderWatcher(), [this](const std::string& path) { considerTrashArrival(path); });
}

void TarnwickViewModel::considerTrashArrival(const std::string& path) {
    // Reading the bundle's Info.plist is quick but still file work: off the main thread.
    runInBackground(
        pool_, this,
        [host = host_, judge = operations_.trashedApplication, path] { return judge(host, path); },
        [this](std::optional<InstalledApp> app) {
            if (!app) return;
            trashedAppOffer_ = std::move(app);
            emit trashedAppOfferChanged();
            // It left the application folders: the list (and a selection of it) follow.
            refreshInstalledApps(true);
        });
}

QVariantMap TarnwickViewModel::trashedAppOfferInfo() const {
    if (!trashedAppOffer_) return {};
    return {{"path", QString::fromStdString(trashedAppOffer_->path)},
            {"name", QString::fromStdString(trashedAppOffer_->name)},
            {"bundleID", QString::fromStdString(trashedAppOffer_->bundleID)},
            {"iconSource", bundleIconSource(trashedAppOffer_->path)}};
}

void TarnwickViewModel::reviewTrashedApp() {
    if (!trashedAppOffer_) return;
    const QString path = QString::fromStdString(trashedAppOffer_->path);
    dismissTrashedAppOffer();
    inspectApp(path);
}

void TarnwickViewModel::dismissTrashedAppOffer() {
    if (!trashedAppOffer_) return;
    trashedAppOffer_.reset();
    emit trashedAppOfferChanged();
}

}  // namespace tarnwick::app
