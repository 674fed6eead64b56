#include "app/viewmodel/LibraryOperations.h"

#include <exception>

#include "core/inspector/AppInspector.h"

namespace tarnwick::app {

namespace {

// Until the plan builder is part of the library, a plan holds what inspection
// alone knows: the bundle's identity, components and blockers.
UninstallPlan planFromInspection(const Host& host, const std::string& appPath) {
    UninstallPlan plan;
    plan.inspection = AppInspector::inspect(host, appPath);
    plan.blockers = plan.inspection.blockers;
    return plan;
}

}  // namespace

LibraryOperations libraryOperations() {
    LibraryOperations ops;
    ops.listInstalledApps = [](const Host& host) { return AppInspector::listInstalledApps(host); };
    ops.buildUninstallPlan = [](const Host& host, const std::string& appPath) -> PlanOutcome {
        // An exception must never leave a pool thread; any failure becomes the shown error.
        try {
            return planFromInspection(host, appPath);
        } catch (const TarnwickError& error) {
            return error.description();
        } catch (const std::exception& error) {
            return std::string(error.what());
        } catch (...) {
            return std::string("The bundle could not be inspected.");
        }
    };
    return ops;
}

}  // namespace tarnwick::app
