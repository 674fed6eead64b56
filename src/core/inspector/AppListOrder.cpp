#include "core/inspector/AppListOrder.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "core/inspector/AppInspectorInternal.h"
#include "core/system/BoundedParallel.h"
#include "core/system/DiskSize.h"
#include "core/system/PathUtilities.h"
#include "platform/LastUsed.h"

namespace tarnwick::AppInspector {

namespace {

constexpr std::pair<AppOrder, std::string_view> kOrderNames[] = {
    {AppOrder::name, "name"}, {AppOrder::size, "size"}, {AppOrder::lastUsed, "used"}};

// Larger values first; absent values after every present one, in their current order.
void sortByDescending(std::vector<InstalledApp>& apps,
                      std::optional<std::int64_t> InstalledApp::*field) {
    std::stable_sort(apps.begin(), apps.end(),
                     [field](const InstalledApp& a, const InstalledApp& b) {
                         const auto& x = a.*field;
                         const auto& y = b.*field;
                         if (x && y) return *x > *y;
                         return x.has_value() && !y.has_value();
                     });
}

}  // namespace

std::optional<AppOrder> appOrderNamed(std::string_view name) {
    for (const auto& [order, text] : kOrderNames)
        if (text == name) return order;
    return std::nullopt;
}

std::string_view appOrderName(AppOrder order) {
    for (const auto& [value, text] : kOrderNames)
        if (value == order) return text;
    return "name";
}

void measureAppSizes(std::vector<InstalledApp>& apps) {
    // Many bundles side by side; a few large ones still get the cores to themselves.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t walkers = workersPerTask(apps.size(), cores);
    forEachBounded(apps.size(), cores, [&](std::size_t i) {
        apps[i].sizeBytes = PathUtilities::diskSize(apps[i].path, std::nullopt, walkers);
    });
}

void readLastUsedTimes(std::vector<InstalledApp>& apps) {
    for (InstalledApp& app : apps) app.lastUsedTime = platform::applicationLastUsedTime(app.path);
}

std::vector<InstalledApp> sortedApps(std::vector<InstalledApp> apps, AppOrder order) {
    apps = sortedByName(std::move(apps), text::NameCollator());
    if (order == AppOrder::size) sortByDescending(apps, &InstalledApp::sizeBytes);
    if (order == AppOrder::lastUsed) sortByDescending(apps, &InstalledApp::lastUsedTime);
    return apps;
}

}  // namespace tarnwick::AppInspector
