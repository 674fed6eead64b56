/*
 * Defines the byte total of the plan, the success test of the removal report, and std::hash for
 * each uninstall record, each hash folding the fields of its record through hashAll.
 */
#include "core/records/UninstallRecords.h"

#include <algorithm>
#include <numeric>

namespace tarnwick {

std::int64_t UninstallPlan::totalBytes() const {
    return std::accumulate(
        artifacts.begin(), artifacts.end(), std::int64_t{0},
        [](std::int64_t sum, const DiscoveredArtifact& a) { return sum + a.sizeBytes; });
}

bool RemovalReport::allSucceeded() const {
    // Lingering paths or processes fail the report even when every logged action succeeded.
    return lingeringPaths.empty() && lingeringProcesses.empty() &&
           std::all_of(actions.begin(), actions.end(),
                       [](const ItemActionLog& a) { return a.succeeded; });
}

}  // namespace tarnwick

using namespace tarnwick;

std::size_t std::hash<InstalledApp>::operator()(const InstalledApp& v) const noexcept {
    return hashAll(v.path, v.name, v.bundleID, v.version, v.sizeBytes, v.isWrappediOSApp,
                   v.lastUsedTime);
}

std::size_t std::hash<EmbeddedComponent>::operator()(const EmbeddedComponent& v) const noexcept {
    return hashAll(v.path, v.relativePath, v.kind, v.bundleID, v.version, v.teamID,
                   v.signatureValid, v.signatureNote, v.extensionPoint, v.appGroups,
                   v.hasNetworkExtensionEntitlement);
}

std::size_t std::hash<UninstallBlocker>::operator()(const UninstallBlocker& v) const noexcept {
    // The random `id` takes part, so two blockers with equal kind, text and path still hash
    // differently, as they also differ under the defaulted equality.
    return hashAll(v.id, v.kind, v.title, v.detail, v.path);
}

std::size_t std::hash<DiscoveredArtifact>::operator()(const DiscoveredArtifact& v) const noexcept {
    return hashAll(v.path, v.category, v.locationLabel, v.matchedBy, v.sizeBytes, v.isSymlink,
                   v.symlinkTarget, v.launchAgentLabel, v.launchAgentProgram, v.safetyTier,
                   v.selected);
}

std::size_t std::hash<RunningProcessInfo>::operator()(const RunningProcessInfo& v) const noexcept {
    return hashAll(v.pid, v.path);
}

std::size_t std::hash<CoverageWarning>::operator()(const CoverageWarning& v) const noexcept {
    return hashAll(v.path, v.reason);
}

std::size_t std::hash<TrashedItem>::operator()(const TrashedItem& v) const noexcept {
    // ownerID, groupID and mode are left out: items equal under == still hash alike, and items
    // that differ only in those fields collide.
    return hashAll(v.trashPath, v.type, v.sizeBytes, v.bundleID);
}

std::size_t std::hash<ItemActionLog>::operator()(const ItemActionLog& v) const noexcept {
    // `trashedItem` goes through the optional overload, which folds presence first and then the
    // TrashedItem hash above.
    return hashAll(v.id, v.path, v.action, v.succeeded, v.detail, v.trashedItem);
}
