#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/inspector/AppInspector.h"
#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"
#include "core/system/Progress.h"
#include "core/userdata/History.h"
#include "platform/Host.h"

namespace tarnwick::app {

// A plan, or the description of the inspection error that prevented it.
using PlanOutcome = std::variant<UninstallPlan, std::string>;

// The library calls the view model makes, in one place. Each runs on a
// background thread and must not throw. An operation that this build of the
// library does not offer yet is empty; the view model then leaves its flow alone.
struct LibraryOperations {
    // The applications, and the bundles and folders that could not be read.
    std::function<AppInspector::InstalledAppListing(const Host&)> listInstalledApps;
    std::function<PlanOutcome(const Host&, const std::string& appPath)> buildUninstallPlan;
    std::function<std::vector<RunningProcessInfo>(const Host&, const std::string& appPath)>
        findProcessesInsideApp;
    std::function<RemovalReport(
        const Host&, const UninstallPlan&, const std::vector<DiscoveredArtifact>& selected,
        bool allowWithBlockers, bool deleteDefaultsDomain, bool resetTCCPermissions)>
        executeUninstall;
    // Each app's bundle size and last use filled in; slow for large bundles.
    std::function<std::vector<InstalledApp>(const Host&, std::vector<InstalledApp>)> measureApps;
    // The application at a path that just appeared in a Trash, when it is one.
    std::function<std::optional<InstalledApp>(const Host&, const std::string& path)>
        trashedApplication;
    // Moves the plan's own data to the Trash and keeps the application.
    std::function<RemovalReport(const Host&, const UninstallPlan&)> executeReset;
    std::function<OrphanScanResult(const Host&, const ProgressObserver&)> scanForOrphans;
    std::function<RemovalReport(const Host&, const std::vector<OrphanItem>&)> trashOrphanItems;
    // What is missing without Full Disk Access (the folder macOS refused), or nothing.
    std::function<std::optional<CoverageWarning>(const Host&)> checkFullDiskAccess;
    // Saves a removal's report in the history; returns why it could not, or nothing.
    std::function<std::string(const Host&, UserData::RemovalKind, const std::string& subject,
                              const RemovalReport&)>
        recordRemoval;
};

// The operations of TarnwickCore as built into this program. Plans and scans
// leave out what the user keeps; removals refuse it again right before they
// run (the list may have changed) and refuse everything while the list
// cannot be read.
LibraryOperations libraryOperations();

}  // namespace tarnwick::app
