#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records/UninstallRecords.h"
#include "core/remover/TrashMover.h"
#include "core/system/Progress.h"
#include "platform/Host.h"

namespace tarnwick::SafetyRemover {

// The outcome of putting back what a removal moved to the Trash.
struct RestoreReport {
    std::vector<ItemActionLog> actions;  // in the order they were carried out
    int restoredCount = 0;               // items confirmed back at their original paths
    std::int64_t bytesRestored = 0;

    // True when every action succeeded; an empty report counts.
    bool allSucceeded() const;
};

// Puts back what the removal whose action lines are `removal` moved to the
// Trash, last removed first, so a folder returns before anything that was in
// it. An item goes back only when it still lies directly in a Trash folder of
// the host and is the one that was moved (same type, allocated size and, for
// an ".app" bundle, identifier), and only to its original path inside the host
// while nothing is there: it is renamed, never copied, and nothing is ever
// replaced. One that needed administrator rights to leave may need them to
// return. What a removal deleted through the system's tools (keychain items,
// receipts, LaunchServices entries, privacy grants) and unlinked symbolic links
// cannot be put back; each gets a line saying so. Never throws.
RestoreReport restoreFromTrash(const Host& host, const std::vector<ItemActionLog>& removal,
                               bool dryRun, const ProgressObserver& progress = {},
                               double adminPromptTimeoutSeconds = kAdminPromptTimeoutSeconds);

// Why the item that `line` moved to the Trash cannot go back now; empty when
// it can.
std::string putBackRefusal(const Host& host, const ItemActionLog& line);

}  // namespace tarnwick::SafetyRemover
