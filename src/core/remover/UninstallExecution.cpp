/*
 * Carries out a planned uninstall through a gate built from the selected paths and the bundle
 * identifier, so the effects act only on what was selected. executeUninstall sorts the selected
 * artifacts into launch agents, data, system-folder items and bundles, then drives one Run through
 * them. Run collects the log lines, the paths that were removed and the bytes reclaimed, and
 * reports progress. A gate refusal becomes a failed safety-check line for that item and the run
 * goes on. Only a blocker, a process still running, or a failed agent unload ends the run early.
 */
#include "core/remover/UninstallExecution.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/gate/Effects.h"
#include "core/gate/Policy.h"
#include "core/planner/ArtifactScanner.h"
#include "core/remover/AdminOrphanBatch.h"
#include "core/remover/RemovalActions.h"
#include "core/remover/ToolSteps.h"
#include "core/remover/TrashMover.h"
#include "core/system/PathUtilities.h"
#include "core/system/Permissions.h"
#include "core/text/ByteCount.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::SafetyRemover {
namespace {

// An item of the system's folders that the plan lets go with the application.
bool isOwnSystemItem(const DiscoveredArtifact& artifact) {
    // An item of the system's folders counts as the application's own unless the plan put it in
    // the manualSystem tier.
    return (artifact.category == ArtifactCategory::systemLibrary ||
            artifact.category == ArtifactCategory::systemLaunchItem) &&
           artifact.safetyTier != SafetyTier::manualSystem;
}

// System launch jobs are booted out by the administrator batch before they move,
// whoever may rename their plists.
bool needsAdministrator(const DiscoveredArtifact& artifact) {
    // A system launch item always goes to the administrator batch, even when the user could rename
    // its plist.
    return artifact.category == ArtifactCategory::systemLaunchItem ||
           Permissions::requiresAdminForRename(artifact.path);
}

// A dry run's line for an item that would move.
std::string checksPassed(const DiscoveredArtifact& artifact) {
    // The size comes from the plan's measurement, not from a new one.
    return "Passed Step 11 safety checks (" + text::formatBytes(artifact.sizeBytes) + ")";
}

// The state of one run: the log, what was removed (to verify) and the bytes.
struct Run {
    const Host& host;
    gate::Effects& effects;
    const RemovalOptions& options;
    const ProgressObserver& progress;
    RemovalReport report;
    // Paths reported as removed, which verify checks afterwards.
    std::vector<std::string> removed;
    // Progress counters; `total` is set once the artifacts are sorted.
    std::int64_t done = 0;
    std::int64_t total = 0;

    void log(ItemActionLog line) { report.actions.push_back(std::move(line)); }

    void announce(const std::string& phase, const std::string& path) {
        // An empty observer turns progress off; `bytesMeasured` reports the bytes reclaimed so
        // far.
        if (progress) {
            ProgressUpdate update;
            update.phase = phase;
            update.done = done;
            update.total = total;
            update.currentPath = path;
            update.bytesMeasured = report.bytesReclaimed;
            progress(update);
        }
    }

    void processTargets(const std::vector<const DiscoveredArtifact*>& targets) {
        for (const DiscoveredArtifact* artifact : targets) {
            announce("Moving to Trash", artifact->path);
            processTarget(*artifact);
            // `done` advances after every target, whatever the outcome, refusals included.
            ++done;
        }
    }

    void processTarget(const DiscoveredArtifact& artifact) {
        // The gate is asked before the dry-run check, so a dry run reports the same refusals a
        // real run would meet.
        if (std::string refusal = effects.removalRefusal(artifact.path, false); !refusal.empty()) {
            log({artifact.path, kActionSafetyCheck, false, std::move(refusal)});
            return;
        }
        if (options.dryRun) {
            log({artifact.path, artifact.isSymlink ? kActionDryRunUnlink : kActionDryRunMove, true,
                 checksPassed(artifact)});
            return;
        }
        // Symlinks are unlinked, never moved, so their targets stay untouched; they add no
        // reclaimed bytes.
        if (artifact.isSymlink) {
            if (auto error = effects.unlinkSymbolicLink(artifact.path)) {
                log({artifact.path, kActionUnlinkSymlink, false, error->description});
            } else {
                removed.push_back(artifact.path);
                log({artifact.path, kActionUnlinkSymlink, true,
                     "Removed symlink only (target untouched)"});
            }
            return;
        }
        auto line =
            moveToTrash(effects, artifact.path, artifact.category == ArtifactCategory::appBundle);
        if (line.succeeded) {
            removed.push_back(artifact.path);
            report.bytesReclaimed += artifact.sizeBytes;
        }
        log(std::move(line));
    }

    // The application's own items in the system's folders: those the user may
    // rename go like data, the rest together under one administrator prompt.
    void processSystemTargets(const std::vector<const DiscoveredArtifact*>& targets) {
        std::vector<OrphanItem> batch;
        for (const DiscoveredArtifact* artifact : targets) {
            // An item the user can rename goes through processTargets, which advances `done`
            // itself.
            if (!needsAdministrator(*artifact)) {
                processTargets({artifact});
                continue;
            }
            // Administrator items are counted here, before the batch has run.
            ++done;
            if (std::string refusal = effects.removalRefusal(artifact->path, true);
                !refusal.empty()) {
                log({artifact->path, kActionSafetyCheck, false, std::move(refusal)});
            } else if (options.dryRun) {
                log({artifact->path, kActionDryRunMoveAdmin, true, checksPassed(*artifact)});
            } else {
                OrphanItem item;
                item.path = artifact->path;
                item.locationLabel = artifact->locationLabel;
                item.sizeBytes = artifact->sizeBytes;
                item.requiresAdmin = true;
                batch.push_back(std::move(item));
            }
        }
        // No prompt appears when every administrator item was refused, the run is dry, or there
        // were none.
        if (batch.empty()) return;
        announce("Waiting for administrator approval", batch.front().path);
        // `fileLogs` is read by the same index as `batch`, one line per item.
        AdminOrphanBatchResult result = executeAdminOrphanBatch(effects, batch, {});
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (result.fileLogs[i].succeeded) {
                removed.push_back(batch[i].path);
                report.bytesReclaimed += batch[i].sizeBytes;
            }
            log(std::move(result.fileLogs[i]));
        }
    }

    // Every removed path must be gone: a no-follow status query that fails
    // with "no such file or directory".
    void verify() {
        for (const auto& path : removed) {
            struct stat status {};
            // Only ENOENT counts as gone; an item still present, or any other lstat failure, lists
            // the path as lingering.
            if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT)
                ++report.verifiedAbsentCount;
            else
                report.lingeringPaths.push_back(path);
        }
    }
};

bool selectsPath(const std::vector<const DiscoveredArtifact*>& artifacts, const std::string& path) {
    return std::any_of(artifacts.begin(), artifacts.end(),
                       [&](const DiscoveredArtifact* artifact) { return artifact->path == path; });
}

bool isAppleIdentifier(const std::string& bundleID) {
    // The prefix test ignores case, so "COM.Apple.Mail" also counts as Apple's.
    return text::asciiLowercased(bundleID).starts_with("com.apple.");
}

std::string joinedTitles(const std::vector<UninstallBlocker>& blockers) {
    std::string titles;
    // Titles "A" and "B" become "A; B".
    for (const auto& blocker : blockers) titles += (titles.empty() ? "" : "; ") + blocker.title;
    return titles;
}

std::string joinedPids(const std::vector<RunningProcessInfo>& processes) {
    std::string pids;
    for (const auto& process : processes)
        pids += (pids.empty() ? "" : ", ") + std::to_string(process.pid);
    return pids;
}

}  // namespace

std::size_t adminMoveCount(const std::vector<DiscoveredArtifact>& selectedArtifacts) {
    // Counts selected items with the same two tests that place an item in the system list and in
    // the administrator batch. The count is taken before any gate refusal or dry run can keep an
    // item out of the batch.
    return static_cast<std::size_t>(std::count_if(
        selectedArtifacts.begin(), selectedArtifacts.end(), [](const DiscoveredArtifact& artifact) {
            return isOwnSystemItem(artifact) && needsAdministrator(artifact);
        }));
}

RemovalReport executeUninstall(const Host& host, const UninstallPlan& plan,
                               const std::vector<DiscoveredArtifact>& selectedArtifacts,
                               const RemovalOptions& options, const ProgressObserver& progress) {
    const std::string& appPath = plan.inspection.appPath;
    const std::string& bundleID = plan.inspection.bundleID;
    gate::Selection selection{{}, bundleID};
    for (const auto& artifact : selectedArtifacts) selection.paths.insert(artifact.path);
    gate::Gate gate(host, std::move(selection));
    // The run starts with an empty report, no removed paths and both counters at zero.
    Run run{host, gate.effects(), options, progress, {}, {}, 0, 0};

    // Blockers stop the run before anything changes; the processes the plan saw are reported as
    // lingering.
    if (plan.hasBlockers() && !options.allowWithBlockers) {
        run.log({appPath, kActionBlockerCheck, false, "Blocked: " + joinedTitles(plan.blockers)});
        run.report.lingeringProcesses = plan.runningProcesses;
        return run.report;
    }
    run.announce("Checking running processes", appPath);
    // The process check also runs on a dry run and when blockers are allowed; a process running
    // from the bundle stops the run with nothing changed.
    if (auto processes = ArtifactScanner::findProcessesInsideApp(host, appPath);
        !processes.empty()) {
        run.log({appPath, kActionProcessCheck, false,
                 "App still running (PID " + joinedPids(processes) +
                     "). Quit it normally before uninstalling."});
        run.report.lingeringProcesses = std::move(processes);
        return run.report;
    }

    std::vector<const DiscoveredArtifact*> agents, data, system, bundles;
    for (const auto& artifact : selectedArtifacts) {
        switch (artifact.category) {
            case ArtifactCategory::userLaunchAgent:
                agents.push_back(&artifact);
                break;
            case ArtifactCategory::userData:
            case ArtifactCategory::container:
            case ArtifactCategory::cliSymlink:
            case ArtifactCategory::groupContainer:
                data.push_back(&artifact);
                break;
            case ArtifactCategory::appBundle:
                bundles.push_back(&artifact);
                break;
            case ArtifactCategory::systemLibrary:
            case ArtifactCategory::systemLaunchItem:
                // What the plan lists for manual removal is never acted on.
                if (isOwnSystemItem(artifact)) system.push_back(&artifact);
                break;
        }
    }
    // Agents count once, for their move; unloading does not advance `done`.
    run.total =
        static_cast<std::int64_t>(agents.size() + data.size() + system.size() + bundles.size());

    for (const DiscoveredArtifact* agent : agents) {
        // An agent without a label is not unloaded, but its plist is still moved with the data.
        if (!agent->launchAgentLabel || agent->launchAgentLabel->empty()) continue;
        const std::string& label = *agent->launchAgentLabel;
        run.announce("Unloading launch agents", agent->path);
        // Apple's jobs and jobs of another application are never booted out;
        // the plist is still moved like any other item.
        if (std::string refusal = gate::launchLabelRefusal(label, bundleID); !refusal.empty()) {
            // The action name follows dryRun, so a refusal logs the same way in both modes.
            run.log({agent->path, options.dryRun ? kActionDryRunBootout : kActionLaunchctlBootout,
                     false, std::move(refusal)});
            continue;
        }
        if (options.dryRun) {
            run.log({agent->path, kActionDryRunBootout, true,
                     "Would run launchctl bootout " + ToolSteps::guiDomain() + "/" + label});
            continue;
        }
        auto line = ToolSteps::unloadLaunchAgent(run.effects, agent->path, label);
        const bool unloaded = line.succeeded;
        run.log(std::move(line));
        // A failed unload ends the uninstall before anything is moved, with that agent's plist as
        // the only lingering path. Agents unloaded before it stay unloaded, and verify does not
        // run.
        if (!unloaded) {
            run.report.lingeringPaths = {agent->path};
            return run.report;
        }
    }

    // Agents come first, so their plists move before the data.
    std::vector<const DiscoveredArtifact*> agentsAndData = agents;
    agentsAndData.insert(agentsAndData.end(), data.begin(), data.end());
    run.processTargets(agentsAndData);
    run.processSystemTargets(system);

    // An Apple identifier is skipped without a log line.
    if (options.resetTCCPermissions && !isAppleIdentifier(bundleID)) {
        run.announce("Resetting privacy grants", bundleID);
        if (std::string refusal = gate::identifierRefusal(bundleID); !refusal.empty())
            run.log({bundleID, options.dryRun ? kActionDryRunTccReset : kActionTccReset, false,
                     std::move(refusal)});
        else if (options.dryRun)
            run.log(
                {bundleID, kActionDryRunTccReset, true, "Would run tccutil reset All " + bundleID});
        else
            run.log(ToolSteps::resetPrivacyGrants(run.effects, bundleID));
    }

    // The bundle moves only after the agents, the data, the system items and the privacy reset.
    run.processTargets(bundles);

    if (options.deleteDefaultsDomain && !isAppleIdentifier(bundleID)) {
        run.announce("Flushing preferences", bundleID);
        // This path is used only by the dry run. A real run leaves it to deletePreferencesDomain
        // to flush only a domain whose file this run trashed.
        const std::string plist = host.homePath("Library/Preferences/" + bundleID + ".plist");
        if (std::string refusal = gate::identifierRefusal(bundleID); !refusal.empty())
            run.log({bundleID, options.dryRun ? kActionDryRunDefaultsDelete : kActionDefaultsDelete,
                     false, std::move(refusal)});
        else if (options.dryRun && !selectsPath(data, plist))
            run.log({bundleID, kActionDryRunDefaultsDelete, true,
                     "Would not flush: ~/Library/Preferences/" + bundleID +
                         ".plist is not among the items moved to the Trash"});
        else if (options.dryRun)
            run.log({bundleID, kActionDryRunDefaultsDelete, true,
                     "Would run defaults delete " + bundleID});
        else
            run.log(ToolSteps::deletePreferencesDomain(run.effects, bundleID));
    }

    // A dry run removes nothing, so it skips verification.
    if (!options.dryRun) {
        run.announce("Verifying", appPath);
        run.verify();
    }
    // Processes are looked for again at the end, on a dry run too.
    run.report.lingeringProcesses = ArtifactScanner::findProcessesInsideApp(host, appPath);
    return run.report;
}

}  // namespace tarnwick::SafetyRemover
