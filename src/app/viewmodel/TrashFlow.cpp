// Applications dragged to the Trash while the window is open: the offer to
// review what they left behind.
#include <QTimer>

#include "app/viewmodel/BackgroundTask.h"
#include "app/viewmodel/TarnwickViewModel.h"
#include "app/watch/TrashWatch.h"

namespace tarnwick::app {

void TarnwickViewModel::startTrashWatch() {
    if (!operations_.trashedApplication) return;
    trashWatch_ = std::make_unique<TrashWatch>(
        host_, makeFolderWatcher(),
        [this](const std::string& path) { considerTrashArrival(path); });
}

void TarnwickViewModel::considerTrashArrival(const std::string& path) {
    // Reading the bundle's Info.plist is quick but still file work: off the main thread.
    runInBackground(
        pool_, this,
        [host = host_, judge = operations_.trashedApplication, path] { return judge(host, path); },
        [this](std::optional<InstalledApp> app) {
            if (app) offerTrashedApp(std::move(*app));
        });
}

bool TarnwickViewModel::trashedByThisWindow(const std::string& trashPath) const {
    for (const auto* report : {&lastRemovalReport_, &lastOrphanRemovalReport_})
        if (*report)
            for (const auto& line : (*report)->actions)
                if (line.trashedItem && line.trashedItem->trashPath == trashPath) return true;
    return false;
}

void TarnwickViewModel::offerTrashedApp(InstalledApp app) {
    // A bundle this window's own uninstall moved is not news; its report tells where it went
    // once the removal is over.
    if (isRemoving_) {
        QTimer::singleShot(200, this, [this, app] { offerTrashedApp(app); });
        return;
    }
    if (trashedByThisWindow(app.path)) return;
    trashedAppOffer_ = std::move(app);
    emit trashedAppOfferChanged();
    // It left the application folders; the selection stays until the user chooses.
    refreshInstalledApps(false);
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
