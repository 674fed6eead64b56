#pragma once

#include <string>
#include <vector>

#include "core/gate/Effects.h"
#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"
#include "core/remover/TrashMover.h"
#include "platform/Host.h"

namespace tarnwick::SafetyRemover {

struct AdminOrphanBatchResult {
    std::vector<ItemActionLog> fileLogs;  // one per file item, in input order
    std::vector<ItemActionLog> pkgLogs;   // one per receipt item, in input order
};

// Moves the file items into the user's Trash and forgets the receipts, after
// one administrator prompt; launch jobs of the moved plists are booted out
// first, by their label. Every item is checked beforehand (and again by the
// privileged program as root) and its outcome decided afterwards by looking at
// the file system and the receipt database, never by the exit status.
AdminOrphanBatchResult executeAdminOrphanBatch(
    const Host& host, const std::vector<OrphanItem>& fileItems,
    const std::vector<OrphanItem>& pkgItems,
    double promptTimeoutSeconds = kAdminPromptTimeoutSeconds);
AdminOrphanBatchResult executeAdminOrphanBatch(
    gate::Effects& effects, const std::vector<OrphanItem>& fileItems,
    const std::vector<OrphanItem>& pkgItems,
    double promptTimeoutSeconds = kAdminPromptTimeoutSeconds);

// The prompt text for `moves` move and `receipts` receipt operations;
// `firstSourceName` names the item when it is the only one.
std::string adminOrphanBatchPrompt(std::size_t moves, std::size_t receipts,
                                   const std::string& firstSourceName);

}  // namespace tarnwick::SafetyRemover
