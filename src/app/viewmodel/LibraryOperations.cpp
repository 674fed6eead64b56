#include "app/viewmodel/LibraryOperations.h"

#include <exception>

#include "core/inspector/AppInspector.h"
#include "core/planner/ArtifactScanner.h"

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
    return ops;
}

}  // namespace tarnwick::app
