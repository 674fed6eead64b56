#include "app/viewmodel/LibraryOperations.h"

#include <exception>

#include "core/inspector/AppInspector.h"
#include "core/orphans/OrphanScanner.h"
#include "core/planner/ArtifactScanner.h"
#include "core/records/TarnwickError.h"
#include "core/remover/OrphanRemoval.h"
#include "core/remover/UninstallExecution.h"

namespace tarnwick::app {

LibraryOperations libraryOperations() {
    LibraryOperations ops;
    ops.listInstalledApps = [](const Host& host) { return AppInspector::listInstalledApps(host); };
    ops.buildUninstallPlan = [](const Host& host, const std::string& appPath) -> PlanOutcome {
        // An exception must never leave a pool thread; any failure becomes the shown error.
        try {
            return ArtifactScanner::buildUninstallPlan(host, appPath);
        } catch (const TarnwickError& error) {
            return error.description();
        } catch (const std::exception& error) {
            return std::string(error.what());
        } catch (...) {
            return std::string("The bundle could not be inspected.");
        }
    };
    ops.findProcessesInsideApp = [](const Host& host, const std::string& appPath) {
        return ArtifactScanner::findProcessesInsideApp(host, appPath);
    };
    ops.executeUninstall = [](const Host& host, const UninstallPlan& plan,
                              const std::vector<DiscoveredArtifact>& selected, bool allowWithBlockers,
                              bool deleteDefaultsDomain, bool resetTCCPermissions) {
        const SafetyRemover::RemovalOptions options{.dryRun = false,
                                                    .allowWithBlockers = allowWithBlockers,
                                                    .deleteDefaultsDomain = deleteDefaultsDomain,
                                                    .resetTCCPermissions = resetTCCPermissions};
        return SafetyRemover::executeUninstall(host, plan, selected, options);
    };
    ops.scanForOrphans = [](const Host& host, const ProgressObserver& progress) {
        return OrphanScanner::scan(host, progress);
    };
    ops.trashOrphanItems = [](const Host& host, const std::vector<OrphanItem>& items) {
        return SafetyRemover::trashOrphanItems(host, items, false);
    };
    return ops;
}

}  // namespace tarnwick::app
