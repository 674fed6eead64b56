#include "core/remover/AppReset.h"

#include <algorithm>
#include <string_view>

namespace tarnwick::SafetyRemover {
namespace {

// Where an application keeps what it learned and made, by the plan's location
// labels. Plug-ins, services and screen savers in the same user folders are
// part of the installation, not its data.
constexpr std::string_view kDataLocations[] = {
    "~/Library/Application Support",
    "~/Library/Caches",
    "~/Library/Cookies",
    "~/Library/Preferences",
    "~/Library/Logs",
    "~/Library/Saved Application State",
    "~/Library/HTTPStorages",
    "~/Library/WebKit",
    "~/Library/Containers",
    "~/Library/Autosave Information",
    "/private/var/folders/.../C (User Cache)",
    "/private/var/folders/.../T (User Temp)",
};

bool isDataLocation(std::string_view label) {
    if (label == "~/Library") return true;  // the app's own folder directly in ~/Library
    for (std::string_view place : kDataLocations)
        if (label == place || (label.starts_with(place) && label[place.size()] == '/')) return true;
    return false;
}

}  // namespace

std::vector<DiscoveredArtifact> resetArtifacts(const UninstallPlan& plan) {
    std::vector<DiscoveredArtifact> items;
    for (const DiscoveredArtifact& artifact : plan.artifacts) {
        const bool ownData = artifact.category == ArtifactCategory::userData ||
                             artifact.category == ArtifactCategory::container;
        if (!ownData || artifact.safetyTier != SafetyTier::standard) continue;
        if (!isDataLocation(artifact.locationLabel)) continue;
        DiscoveredArtifact item = artifact;
        item.selected = true;
        items.push_back(std::move(item));
    }
    return items;
}

bool blocksReset(const UninstallBlocker& blocker) {
    return blocker.kind == BlockerKind::appleSystemApp ||
           blocker.kind == BlockerKind::invalidAppPath;
}

RemovalReport executeReset(const Host& host, const UninstallPlan& plan,
                           const RemovalOptions& options, const ProgressObserver& progress) {
    UninstallPlan resetPlan = plan;
    std::erase_if(resetPlan.blockers, [](const UninstallBlocker& b) { return !blocksReset(b); });
    return executeUninstall(host, resetPlan, resetArtifacts(plan), options, progress);
}

}  // namespace tarnwick::SafetyRemover
