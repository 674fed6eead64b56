#include "app/viewmodel/LibraryOperations.h"

#include <exception>

#include "core/inspector/AppInspector.h"
#include "core/inspector/AppListOrder.h"
#include "core/inspector/TrashedApps.h"
#include "core/orphans/OrphanScanner.h"
#include "core/planner/ArtifactScanner.h"
#include "core/records/TarnwickError.h"
#include "core/remover/AppReset.h"
#include "core/remover/OrphanRemoval.h"
#include "core/remover/RemovalActions.h"
#include "core/remover/UninstallExecution.h"
#include "core/system/FullDiskAccess.h"
#include "core/userdata/KeptPlaces.h"

namespace tarnwick::app {
namespace {

std::string keptByYou(const std::string& keeper) {
    return "Kept by you (keep list: " + keeper + "); not removed";
}

std::string unreadableKeepList(const std::string& problem) {
    return problem + "; nothing was removed";
}

}  // namespace

LibraryOperations libraryOperations() {
    LibraryOperations ops;
    ops.listInstalledApps = [](const Host& host) {
        return AppInspector::listInstalledAppsWithCoverage(host);
    };
    ops.buildUninstallPlan = [](const Host& host, const std::string& appPath) -> PlanOutcome {
        // An exception must never leave a pool thread; any failure becomes the shown error.
        try {
            UninstallPlan plan = ArtifactScanner::buildUninstallPlan(host, appPath);
            UserData::dropKeptItems(host, UserData::readKeepList(host).list, plan);
            return plan;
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
                              const std::vector<DiscoveredArtifact>& selected,
                              bool allowWithBlockers, bool deleteDefaultsDomain,
                              bool resetTCCPermissions) {
        const auto keep = UserData::readKeepList(host);
        if (keep.problem)
            return RemovalReport{.actions = {ItemActionLog(plan.inspection.appPath,
                                                           SafetyRemover::kActionSafetyCheck, false,
                                                           unreadableKeepList(*keep.problem))}};
        RemovalReport refused;
        std::vector<DiscoveredArtifact> allowed;
        UserData::KeptPlaces kept(host, keep.list);
        for (const auto& artifact : selected) {
            if (auto keeper = kept.keeperOf(artifact))
                refused.actions.emplace_back(artifact.path, SafetyRemover::kActionSafetyCheck,
                                             false, keptByYou(*keeper));
            else
                allowed.push_back(artifact);
        }
        const SafetyRemover::RemovalOptions options{
            .dryRun = false,
            .allowWithBlockers = allowWithBlockers,
            .deleteDefaultsDomain =
                deleteDefaultsDomain &&
                !UserData::keepsPreferencesDomain(host, keep.list, plan.inspection.bundleID),
            .resetTCCPermissions = resetTCCPermissions};
        RemovalReport report = SafetyRemover::executeUninstall(host, plan, allowed, options);
        report.actions.insert(report.actions.begin(), refused.actions.begin(),
                              refused.actions.end());
        return report;
    };
    ops.measureApps = [](const Host&, std::vector<InstalledApp> apps) {
        // First: walking a bundle to measure it is an access of its folder.
        AppInspector::readLastUsedTimes(apps);
        AppInspector::measureAppSizes(apps);
        return apps;
    };
    ops.trashedApplication = [](const Host& host, const std::string& path) {
        return AppInspector::trashedApplication(host, path);
    };
    ops.executeReset = [](const Host& host, const UninstallPlan& plan) {
        return SafetyRemover::executeReset(host, plan, SafetyRemover::RemovalOptions{});
    };
    ops.scanForOrphans = [](const Host& host, const ProgressObserver& progress) {
        OrphanScanResult result = OrphanScanner::scan(host, progress);
        UserData::dropKeptItems(host, UserData::readKeepList(host).list, result);
        return result;
    };
    ops.trashOrphanItems = [](const Host& host, const std::vector<OrphanItem>& items) {
        const auto keep = UserData::readKeepList(host);
        RemovalReport refused;
        std::vector<OrphanItem> allowed;
        UserData::KeptPlaces kept(host, keep.list);
        for (const auto& item : items) {
            std::optional<std::string> keeper;
            if (!keep.problem) keeper = kept.keeperOf(OrphanGroup{}, item);
            if (keep.problem || keeper)
                refused.actions.emplace_back(
                    item.path, SafetyRemover::kActionSafetyCheck, false,
                    keep.problem ? unreadableKeepList(*keep.problem) : keptByYou(*keeper));
            else
                allowed.push_back(item);
        }
        RemovalReport report = SafetyRemover::trashOrphanItems(host, allowed, false);
        report.actions.insert(report.actions.begin(), refused.actions.begin(),
                              refused.actions.end());
        return report;
    };
    ops.checkFullDiskAccess = [](const Host& host) {
        return PathUtilities::missingFullDiskAccess(host);
    };
    ops.recordRemoval = [](const Host& host, UserData::RemovalKind kind, const std::string& subject,
                           const RemovalReport& report) -> std::string {
        const auto saved = UserData::saveToHistory(host, kind, subject, report);
        const auto* failure = std::get_if<UserData::SaveFailure>(&saved);
        return failure ? "The report was not saved in the history: " + failure->reason
                       : std::string();
    };
    return ops;
}

}  // namespace tarnwick::app
