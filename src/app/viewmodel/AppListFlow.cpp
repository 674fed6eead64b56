// The application list beyond discovery: each bundle's size, measured in the
// background once the list is on screen, and the order the list is sorted by.
#include <QTimer>

#include "app/viewmodel/BackgroundTask.h"
#include "app/viewmodel/TarnwickViewModel.h"

namespace tarnwick::app {

QString TarnwickViewModel::appSortOrder() const {
    return QString::fromUtf8(AppInspector::appOrderName(appOrder_).data());
}

void TarnwickViewModel::setAppSortOrder(const QString& text) {
    const auto order = AppInspector::appOrderNamed(text.toStdString());
    if (!order || *order == appOrder_) return;
    const bool wasByName = appOrder_ == AppInspector::AppOrder::name;
    appOrder_ = *order;
    showInstalledApps(installedApps_, wasByName);
    emit appSortOrderChanged();
}

// Shows `apps` in the chosen order, with what the last measuring found for each.
void TarnwickViewModel::showInstalledApps(std::vector<InstalledApp> apps, bool inNameOrder) {
    for (InstalledApp& app : apps) {
        if (auto found = measuredApps_.find(app.path); found != measuredApps_.end()) {
            app.sizeBytes = found->second.sizeBytes;
            app.lastUsedTime = found->second.lastUsedTime;
        }
    }
    // Discovery sorts by name already; collating a thousand names again would cost the first frame.
    if (appOrder_ != AppInspector::AppOrder::name || !inNameOrder)
        apps = AppInspector::sortedApps(std::move(apps), appOrder_);
    setInstalledApps(std::move(apps));
}

void TarnwickViewModel::measureInstalledApps() {
    if (!operations_.measureApps || installedApps_.empty()) return;
    const std::uint64_t generation = ++measureGeneration_;
    // The list reaches the screen first: walking a thousand bundles on every core at once
    // would slow the frame that shows it.
    QTimer::singleShot(kMeasureDelayMs, this, [this, generation] {
        if (generation == measureGeneration_) startMeasuring(generation);
    });
}

void TarnwickViewModel::startMeasuring(std::uint64_t generation) {
    runInBackground(
        pool_, this,
        [host = host_, measure = operations_.measureApps, apps = installedApps_] {
            return measure(host, apps);
        },
        [this, generation](std::vector<InstalledApp> measured) {
            applyMeasuredApps(generation, std::move(measured));
        });
}

void TarnwickViewModel::applyMeasuredApps(std::uint64_t generation,
                                          std::vector<InstalledApp> measured) {
    // A newer list is being measured; its values will come.
    if (generation != measureGeneration_) return;
    for (InstalledApp& app : measured) measuredApps_[app.path] = std::move(app);
    showInstalledApps(installedApps_, appOrder_ == AppInspector::AppOrder::name);
    filteredAppsModel_.sizesChanged();
}

}  // namespace tarnwick::app
