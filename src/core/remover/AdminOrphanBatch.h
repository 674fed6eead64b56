#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"
#include "core/remover/TrashMover.h"
#include "platform/Host.h"

namespace tarnwick::SafetyRemover {

// The script that performs every administrator operation of one leftover
// removal under a single prompt. Its values arrive in the argument vector and
// are quoted by the script itself, never spliced into its text.
extern const std::string_view kAdminOrphanBatchScript;

struct AdminOrphanBatchResult {
    std::vector<ItemActionLog> fileLogs;  // one per file item, in input order
    std::vector<ItemActionLog> pkgLogs;   // one per receipt item, in input order
};

// Moves the file items into the user's Trash and forgets the receipts, after
// one administrator prompt. Every item is checked beforehand and its outcome
// decided afterwards by looking at the file system and the receipt database,
// never by the script's exit status.
AdminOrphanBatchResult executeAdminOrphanBatch(
    const Host& host, const std::vector<OrphanItem>& fileItems,
    const std::vector<OrphanItem>& pkgItems,
    double promptTimeoutSeconds = kAdminPromptTimeoutSeconds);

// The prompt text for `moves` move and `receipts` receipt operations;
// `firstSourceName` names the item when it is the only one.
std::string adminOrphanBatchPrompt(std::size_t moves, std::size_t receipts,
                                   const std::string& firstSourceName);

}  // namespace tarnwick::SafetyRemover
