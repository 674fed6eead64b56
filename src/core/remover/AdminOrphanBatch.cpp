/*
 * Moves file leftovers into the Trash and forgets package receipts under one administrator run.
 * executeAdminOrphanBatch fills a Batch in two passes: planMoves checks each file item and queues
 * a move, plus a bootout by label for a launch plist in /Library, and planReceipts queues each
 * safe receipt ID. Each queued entry records the input item it belongs to. After
 * effects.runAsAdministrator, verifyMoves and verifyReceipts decide every queued item by lstat and
 * by asking pkgutil. result() then turns the per-item slots into one log line per input item, in
 * input order. The Host overload first wraps the file paths in a gate selection.
 */
#include "core/remover/AdminOrphanBatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <unordered_set>

#include "core/planner/ArtifactScanner.h"
#include "core/remover/RemovalActions.h"
#include "core/remover/TrashedItems.h"
#include "core/system/CommandRunner.h"
#include "core/system/PathSafety.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::SafetyRemover {
namespace {

// Limits each pkgutil --pkg-info query made after the run; one query is made per receipt.
constexpr double kReceiptQueryTimeoutSeconds = 4;
// Shared by the move and receipt checks, so a cancel reads the same on every line of the batch.
constexpr const char* kCanceledText = "Administrator authentication canceled by user.";

// True only when lstat fails with ENOENT; a permission or other error leaves the item counted as
// still present.
bool goneByNoFollowStatus(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// All three conditions must hold: a whole answer, exit status 1, and pkgutil's own "No receipt
// for" text.
bool receiptIsUnknown(const CommandResult& query) {
    return query.isWholeAnswer() && query.exitCode == 1 &&
           query.stderr.find("No receipt for") != std::string::npos;
}

// Returns an empty string when the payload has no pkgID; planReceipts then rejects the item as
// unsafe.
std::string receiptID(const OrphanItem& item) {
    const auto found = item.payload.find(OrphanPayloadKey::pkgID);
    return found == item.payload.end() ? std::string() : found->second;
}

// One batch: the items, the line each gets, and the run handed to the gate.
struct Batch {
    gate::Effects& effects;
    const std::vector<OrphanItem>& fileItems;
    const std::vector<OrphanItem>& pkgItems;
    // One slot per input item, sized before planning. A slot still empty at the end becomes a
    // "Skipped" line in result().
    std::vector<std::optional<ItemActionLog>> fileLogs;
    std::vector<std::optional<ItemActionLog>> pkgLogs;
    // Grows in step with moveItems, bootoutItems and receiptItems. For example, run.moves[m]
    // belongs to fileItems[moveItems[m]], and the outcome's refusal and step vectors are read with
    // the same index.
    gate::AdministratorRun run;
    std::vector<std::size_t> moveItems;     // the file item of each move
    std::vector<std::string> destinations;  // the Trash path of each move
    std::vector<std::size_t> bootoutItems;  // the file item of each bootout
    std::vector<std::size_t> receiptItems;  // the receipt item of each forget

    void fileFailed(std::size_t i, std::string detail) {
        fileLogs[i] =
            ItemActionLog(fileItems[i].path, kActionMoveToTrashAdmin, false, std::move(detail));
    }
    void pkgFailed(std::size_t i, std::string detail) {
        pkgLogs[i] =
            ItemActionLog(pkgItems[i].path, kActionPkgutilForget, false, std::move(detail));
    }

    // A launch plist of the system folders is unloaded before it moves, by the
    // label it declares (launchctl would read a swapped file by its path).
    void addBootout(std::size_t i) {
        const Host& host = effects.host();
        // Items with no Mac path, and files not ending in .plist, get no bootout; they still move.
        const auto macPath = host.macPath(fileItems[i].path);
        if (!macPath || !macPath->ends_with(".plist")) return;
        std::string domain;
        // For example, a daemon plist gets domain "system", and an agent plist run by uid 501 gets
        // "gui/501".
        if (macPath->starts_with("/Library/LaunchDaemons/"))
            domain = "system";
        else if (macPath->starts_with("/Library/LaunchAgents/"))
            domain = "gui/" + std::to_string(::getuid());
        else
            return;
        const auto info = ArtifactScanner::inspectLaunchPlist(host, fileItems[i].path);
        // A plist without a label gets no bootout, but its move stays queued.
        if (!info.label || info.label->empty()) return;
        run.bootouts.push_back({domain, *info.label, fileItems[i].path});
        bootoutItems.push_back(i);
    }

    // The Trash is found from the first item only and checked once. If it is unusable, every file
    // item fails with the same message and nothing is queued.
    void planMoves() {
        if (fileItems.empty()) return;
        const Host& host = effects.host();
        const std::string trash = trashFolderForItem(host, fileItems[0].path);
        struct stat trashStatus {};
        const bool trashUsable =
            ::lstat(trash.c_str(), &trashStatus) == 0 && S_ISDIR(trashStatus.st_mode);
        // Destinations already chosen in this batch are passed to uniqueTrashDestination for later
        // items. None of them exist in the Trash yet when the next item is planned.
        std::unordered_set<std::string> reserved;
        for (std::size_t i = 0; i < fileItems.size(); ++i) {
            const std::string& path = fileItems[i].path;
            if (!trashUsable) {
                fileFailed(i, "User Trash folder unavailable or invalid (" + trash + ")");
                continue;
            }
            if (std::string refusal = effects.removalRefusal(path, true); !refusal.empty()) {
                fileFailed(i, std::move(refusal));
                continue;
            }
            struct stat item {};
            if (::lstat(path.c_str(), &item) != 0) {
                fileFailed(i, "Target no longer exists");
                continue;
            }
            // A rename cannot cross file systems, so an item on another volume is stopped here
            // rather than failing inside the run.
            if (item.st_dev != trashStatus.st_dev) {
                fileFailed(i, "Safety stop: target and Trash are on different volumes");
                continue;
            }
            std::string destination = uniqueTrashDestination(path, trash, reserved);
            reserved.insert(destination);
            run.moves.push_back({path, text::lastPathComponent(destination)});
            moveItems.push_back(i);
            destinations.push_back(std::move(destination));
            // Only an item whose move was queued can get a bootout, and its bootout is queued
            // right after the move.
            addBootout(i);
        }
    }

    void planReceipts() {
        for (std::size_t i = 0; i < pkgItems.size(); ++i) {
            const std::string id = receiptID(pkgItems[i]);
            // Items that fail here get no entry in run.receipts and no index in receiptItems.
            if (id.empty() || !PathSafety::isSafePkgReceiptID(id)) {
                pkgFailed(i, "Unsafe or protected package receipt ID");
                continue;
            }
            run.receipts.push_back(id);
            receiptItems.push_back(i);
        }
    }

    // The checks run in a fixed order. A gate refusal comes first; then a source that is gone
    // counts as moved, even after a cancel or a nonzero exit. Then come cancellation, the step's
    // own failure, and last the output or exit code.
    void verifyMoves(const gate::Effects::AdministratorOutcome& outcome) {
        const std::string out = outcome.output();
        for (std::size_t m = 0; m < run.moves.size(); ++m) {
            const std::size_t i = moveItems[m];
            const std::string& source = run.moves[m].source;
            if (!outcome.moveRefusals[m].empty()) {
                fileFailed(i, outcome.moveRefusals[m]);
            } else if (goneByNoFollowStatus(source)) {
                fileLogs[i] = ItemActionLog(
                    source, kActionMoveToTrashAdmin, true,
                    "Moved to Trash with admin privileges (" +
                        text::lastPathComponent(destinations[m]) + ")" + bootoutNote(i, outcome),
                    describeTrashedItem(effects.host(), source, destinations[m]));
            } else if (outcome.canceled()) {
                fileFailed(i, kCanceledText);
            } else if (std::string reason = outcome.stepFailure(outcome.moveSteps[m]);
                       !reason.empty()) {
                fileFailed(i, std::move(reason));
            } else {
                fileFailed(i, !out.empty() ? out
                                           : "Item still exists after elevated move (exit " +
                                                 std::to_string(outcome.result.exitCode) + ")");
            }
        }
    }

    // Why a moved plist's job was left loaded, when the gate refused it.
    std::string bootoutNote(std::size_t item, const gate::Effects::AdministratorOutcome& outcome) {
        // bootoutRefusals runs parallel to run.bootouts, so the item is found by a linear search
        // through bootoutItems. Only gate refusals are noted; otherwise the note is empty.
        for (std::size_t b = 0; b < bootoutItems.size(); ++b)
            if (bootoutItems[b] == item && !outcome.bootoutRefusals[b].empty())
                return "; its launch job was not unloaded: " + outcome.bootoutRefusals[b];
        return {};
    }

    void verifyReceipts(const gate::Effects::AdministratorOutcome& outcome) {
        const std::string out = outcome.output();
        // Each receipt is decided by a fresh pkgutil query after the run, not by the run's exit
        // status.
        for (std::size_t r = 0; r < run.receipts.size(); ++r) {
            const std::size_t i = receiptItems[r];
            const std::string& id = run.receipts[r];
            if (!outcome.receiptRefusals[r].empty()) {
                pkgFailed(i, outcome.receiptRefusals[r]);
                continue;
            }
            const CommandResult query =
                CommandRunner::run(effects.host().path("/usr/sbin/pkgutil"), {"--pkg-info", id},
                                   kReceiptQueryTimeoutSeconds);
            // Only pkgutil's own answer that it has no such receipt counts as gone:
            // a tool that could not start or was ended proves nothing.
            if (receiptIsUnknown(query))
                pkgLogs[i] = ItemActionLog(pkgItems[i].path, kActionPkgutilForget, true,
                                           "Forgot receipt " + id);
            else if (outcome.canceled())
                pkgFailed(i, kCanceledText);
            else
                pkgFailed(i,
                          !out.empty() ? out : "Receipt still registered after pkgutil --forget");
        }
    }

    // Moves each decided line out of its slot, so result() is meant to be called once, after
    // verification.
    AdminOrphanBatchResult result() {
        AdminOrphanBatchResult result;
        for (std::size_t i = 0; i < fileItems.size(); ++i)
            result.fileLogs.push_back(
                fileLogs[i]
                    ? std::move(*fileLogs[i])
                    : ItemActionLog(fileItems[i].path, kActionMoveToTrashAdmin, false, "Skipped"));
        for (std::size_t i = 0; i < pkgItems.size(); ++i)
            result.pkgLogs.push_back(
                pkgLogs[i]
                    ? std::move(*pkgLogs[i])
                    : ItemActionLog(pkgItems[i].path, kActionPkgutilForget, false, "Skipped"));
        return result;
    }
};

}  // namespace

// For example, (1, 0, "a.plist") names the item; (3, 0, …) asks to move 3 items; (2, 1, …) asks
// for both; (0, 2, …) asks only to forget 2 receipts.
std::string adminOrphanBatchPrompt(std::size_t moves, std::size_t receipts,
                                   const std::string& firstSourceName) {
    const std::string lead = "Tarnwick needs administrator permission to ";
    if (receipts == 0 && moves == 1) return lead + "move \"" + firstSourceName + "\" to the Trash.";
    if (receipts == 0)
        return lead + "move " + std::to_string(moves) + " system leftover item(s) to the Trash.";
    if (moves > 0)
        return lead + "move " + std::to_string(moves) +
               " system leftover(s) to the Trash and forget " + std::to_string(receipts) +
               " package receipt(s).";
    return lead + "forget " + std::to_string(receipts) + " orphaned package receipt(s).";
}

AdminOrphanBatchResult executeAdminOrphanBatch(const Host& host,
                                               const std::vector<OrphanItem>& fileItems,
                                               const std::vector<OrphanItem>& pkgItems,
                                               double promptTimeoutSeconds) {
    // Only file paths enter the selection; receipts are identified by ID, not by path.
    gate::Selection selection;
    for (const auto& item : fileItems) selection.paths.insert(item.path);
    gate::Gate gate(host, std::move(selection));
    return executeAdminOrphanBatch(gate.effects(), fileItems, pkgItems, promptTimeoutSeconds);
}

AdminOrphanBatchResult executeAdminOrphanBatch(gate::Effects& effects,
                                               const std::vector<OrphanItem>& fileItems,
                                               const std::vector<OrphanItem>& pkgItems,
                                               double promptTimeoutSeconds) {
    // The empty braces start the logs, the run and the index vectors empty.
    Batch batch{effects, fileItems, pkgItems, {}, {}, {}, {}, {}, {}, {}};
    // The slots are sized before planning, because fileFailed and pkgFailed write by index.
    batch.fileLogs.resize(fileItems.size());
    batch.pkgLogs.resize(pkgItems.size());
    batch.planMoves();
    batch.planReceipts();
    // When nothing was queued, no prompt appears and every item already has a failure line.
    if (!batch.run.moves.empty() || !batch.run.receipts.empty()) {
        batch.run.prompt = adminOrphanBatchPrompt(
            batch.run.moves.size(), batch.run.receipts.size(),
            batch.run.moves.empty() ? std::string()
                                    : text::lastPathComponent(batch.run.moves[0].source));
        const auto outcome = effects.runAsAdministrator(batch.run, promptTimeoutSeconds);
        // Verification runs even after a cancel, since items may still be gone or receipts
        // forgotten.
        batch.verifyMoves(outcome);
        batch.verifyReceipts(outcome);
    }
    return batch.result();
}

}  // namespace tarnwick::SafetyRemover
