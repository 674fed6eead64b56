#pragma once

#include <vector>

#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"
#include "core/remover/TrashMover.h"
#include "core/system/Progress.h"
#include "platform/Host.h"

namespace tarnwick::SafetyRemover {

// Removes the leftover traces the user selected, each by its kind: files to
// the Trash (links unlinked), receipts forgotten, keychain items deleted,
// dead handler bindings pruned, stale registrations unregistered. Everything
// that needs administrator rights goes through one prompt. Never throws.
RemovalReport trashOrphanItems(const Host& host, const std::vector<OrphanItem>& items, bool dryRun,
                               const ProgressObserver& progress = {},
                               double adminPromptTimeoutSeconds = kAdminPromptTimeoutSeconds);

}  // namespace tarnwick::SafetyRemover
