#pragma once

#include <QString>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"

// The view model's derived values, as plain functions of its state.
namespace tarnwick::app::Selections {

// A filter field's text as the filters compare it: trimmed and lower-cased.
QString normalizedQuery(const QString& text);
bool containsFolded(const std::string& haystack, const QString& normalizedQuery);

// The lower-cased texts the application filter compares, made once per list.
struct AppSearchKeys {
    QString name, bundleID, folderName;
};
std::vector<AppSearchKeys> appSearchKeys(const std::vector<InstalledApp>& apps);

std::vector<InstalledApp> filteredApps(const std::vector<InstalledApp>& apps, const QString& query);
// The indices of the applications `filteredApps` keeps, ascending.
std::vector<std::size_t> filteredAppRows(const std::vector<AppSearchKeys>& keys,
                                         const QString& query);
std::vector<InstalledApp> filteredApps(const std::vector<InstalledApp>& apps,
                                       const std::vector<AppSearchKeys>& keys,
                                       const QString& query);
std::vector<OrphanGroup> filteredOrphanGroups(const std::vector<OrphanGroup>& groups,
                                              const QString& query);
bool orphanGroupMatches(const OrphanGroup& group, const QString& normalizedQuery);

std::vector<DiscoveredArtifact> selectedArtifacts(const std::vector<DiscoveredArtifact>& artifacts);
std::vector<OrphanItem> selectedOrphanItems(const std::vector<OrphanGroup>& groups);

// Saturating sums of `sizeBytes`.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);
template <class Records>
std::int64_t totalSize(const Records& records) {
    std::int64_t total = 0;
    for (const auto& r : records) total = saturatingAdd(total, r.sizeBytes);
    return total;
}

// The paths of the report's successful actions.
std::set<std::string> succeededPaths(const RemovalReport& report);

// A failed action whose detail reads like missing permissions.
bool hasPermissionProblem(const RemovalReport& report);

// Sentences of the leftover removal confirmation, joined by single spaces.
QString orphanRemovalMessage(const std::vector<OrphanItem>& selected);
// The same for the selected items of `groups`, without copying them.
QString selectedOrphansRemovalMessage(const std::vector<OrphanGroup>& groups);

// True when every process runs from an app extension or XPC service.
bool onlyExtensionsRunning(const std::vector<RunningProcessInfo>& processes);
bool isExtensionOrServicePath(const std::string& executablePath);

}  // namespace tarnwick::app::Selections
