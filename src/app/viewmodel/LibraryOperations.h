#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/inspector/AppInspector.h"
#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"
#include "core/system/Progress.h"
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
    std::function<RemovalReport(const Host&, const UninstallPlan&,
                                const std::vector<DiscoveredArtifact>& selected, bool allowWithBlockers,
                                bool deleteDefaultsDomain, bool resetTCCPermissions)>
        executeUninstall;
    std::function<OrphanScanResult(const Host&, const ProgressObserver&)> scanForOrphans;
    std::function<RemovalReport(const Host&, const std::vector<OrphanItem>&)> trashOrphanItems;
};

// The operations of TarnwickCore as built into this program.
LibraryOperations libraryOperations();

}  // namespace tarnwick::app
