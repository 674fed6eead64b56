#pragma once

#include <vector>

#include "core/records/UninstallRecords.h"
#include "core/system/Progress.h"
#include "platform/Host.h"

namespace tarnwick::SafetyRemover {

// How an uninstall runs. The defaults are the window's: blockers respected,
// the preferences domain flushed, privacy grants kept.
struct RemovalOptions {
    bool dryRun = false;
    bool allowWithBlockers = false;
    bool deleteDefaultsDomain = true;
    bool resetTCCPermissions = false;
};

// Time limit of each launchctl, tccutil and defaults run.
inline constexpr double kToolTimeoutSeconds = 10;
// How long a booted-out launch agent may stay listed while its process exits.
inline constexpr double kBootoutSettleSeconds = 5;

// Carries out `plan` for `selectedArtifacts` in a fixed order: stop on blockers
// (unless allowed) and on processes running from the bundle; unload the
// selected launch agents and verify; move the agents and data to the Trash;
// move the selected items of the system's folders (those the user cannot rename
// under one administrator prompt; what the plan lists for manual removal never);
// reset privacy grants (when asked); move the bundle last; flush the
// preferences domain (when asked); verify every removed path and look for
// processes again. Never throws; everything is in the report.
RemovalReport executeUninstall(const Host& host, const UninstallPlan& plan,
                               const std::vector<DiscoveredArtifact>& selectedArtifacts,
                               const RemovalOptions& options,
                               const ProgressObserver& progress = {});

// How many of `selectedArtifacts` the uninstall moves under the administrator
// prompt: selected items of the system's folders that the user cannot rename.
std::size_t adminMoveCount(const std::vector<DiscoveredArtifact>& selectedArtifacts);

}  // namespace tarnwick::SafetyRemover
