#pragma once

#include <vector>

#include "core/records/UninstallRecords.h"
#include "core/remover/UninstallExecution.h"
#include "core/system/Progress.h"
#include "platform/Host.h"

// Resetting an application: its own data goes to the Trash, the application stays.
namespace tarnwick::SafetyRemover {

// The items of `plan` that a reset removes, in plan order: the application's
// own data in the user's folders (preferences, caches, application support,
// containers, saved state, logs, the per-user cache and temporary folders),
// each one the plan selects by default. Never the bundle, its launch items,
// command-line links, possibly shared items or anything system-wide.
std::vector<DiscoveredArtifact> resetArtifacts(const UninstallPlan& plan);

// Whether a plan blocker also forbids a reset: an Apple application or a
// bundle path that is a link or lies inside another bundle. The other blockers
// guard the bundle and system parts, which a reset never touches.
bool blocksReset(const UninstallBlocker& blocker);

// Moves `resetArtifacts(plan)` to the Trash through the uninstall execution:
// stops on the blockers that forbid a reset (unless `options.allowWithBlockers`)
// and on processes running from the bundle; then, when asked, resets privacy
// grants and flushes the preferences domain (so a running preferences cache
// cannot write the old settings back); verifies. The bundle is never touched.
RemovalReport executeReset(const Host& host, const UninstallPlan& plan,
                           const RemovalOptions& options, const ProgressObserver& progress = {});

}  // namespace tarnwick::SafetyRemover
