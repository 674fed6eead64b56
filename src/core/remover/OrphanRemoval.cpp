/*
 * Removes the user's selected leftover items one by one, each by its kind. Ordinary files and
 * links, home receipts, keychain items and handler bindings are handled at once. Files that need
 * administrator rights and system receipts are gathered for one executeAdminOrphanBatch call.
 * LaunchServices registrations are gathered to run after that batch. Run holds the shared report,
 * the deferred lists and removedPaths across these phases, and each removed path is finally
 * checked with lstat, counting it as verified absent or listing it as lingering. A dry run logs
 * what would happen and skips the batch, the registrations and the final check.
 */
#include "core/remover/OrphanRemoval.h"

#include <sys/stat.h>

#include <cerrno>
#include <variant>

#include "core/orphans/IdentifierMatching.h"
#include "core/remover/AdminOrphanBatch.h"
#include "core/remover/OrphanTraceRemoval.h"
#include "core/remover/RemovalActions.h"
#include "core/remover/TrashedItems.h"
#include "core/system/PathSafety.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"
#include "platform/Formatters.h"

namespace tarnwick::SafetyRemover {
namespace {

// A negative size is shown as zero bytes.
std::string sizeText(const OrphanItem& item) {
    return platform::formatByteCount(item.sizeBytes < 0 ? 0 : item.sizeBytes);
}

std::string receiptID(const OrphanItem& item) {
    const auto found = item.payload.find(OrphanPayloadKey::pkgID);
    return found == item.payload.end() ? std::string() : found->second;
}

// The deferred lists hold pointers into the caller's items vector, so that vector must outlive the
// Run.
struct Run {
    const Host& host;
    gate::Effects& effects;
    bool dryRun;
    RemovalReport report;
    std::vector<const OrphanItem*> adminFiles;
    std::vector<const OrphanItem*> receipts;
    std::vector<const OrphanItem*> registrations;
    std::vector<std::string> removedPaths;

    void log(const std::string& path, const char* action, bool succeeded, std::string detail) {
        report.actions.emplace_back(path, action, succeeded, std::move(detail));
    }
    // Adds to verifiedAbsentCount for lines whose removal function already checked that the item
    // is gone. Paths in removedPaths are counted later by the final lstat pass instead.
    void append(ItemActionLog line, bool countWhenSucceeded) {
        if (countWhenSucceeded && line.succeeded) ++report.verifiedAbsentCount;
        report.actions.push_back(std::move(line));
    }

    void fileItem(const OrphanItem& item) {
        // Admin items skip the ordinary checks here; they get removalRefusal with true later,
        // before the batch.
        if (item.requiresAdmin || requiresAdminForRename(item.path)) {
            adminFiles.push_back(&item);
            return;
        }
        if (std::string refusal = effects.removalRefusal(item.path, false); !refusal.empty()) {
            log(item.path, kActionSafetyCheck, false, std::move(refusal));
            return;
        }
        if (dryRun) {
            log(item.path, item.isSymlink ? kActionDryRunUnlink : kActionDryRunMove, true,
                sizeText(item));
            return;
        }
        // Links are removed with unlinkSymbolicLink, not moved to the Trash, and are still added
        // to removedPaths for the final check.
        if (item.isSymlink) {
            if (auto error = effects.unlinkSymbolicLink(item.path)) {
                log(item.path, kActionUnlinkSymlink, false, error->description);
            } else {
                removedPaths.push_back(item.path);
                log(item.path, kActionUnlinkSymlink, true, "Removed symlink");
            }
            return;
        }
        // The result holds either the Trash location as a string or a PlatformError.
        auto moved = effects.moveToTrash(item.path);
        if (const auto* location = std::get_if<std::string>(&moved)) {
            // An empty last component falls back to the word "Trash" in the detail.
            const std::string name = text::lastPathComponent(*location);
            report.actions.emplace_back(
                item.path, kActionMoveToTrash, true,
                "Moved to Trash (" + (name.empty() ? std::string("Trash") : name) + ")",
                describeTrashedItem(host, item.path, *location));
            removedPaths.push_back(item.path);
            report.bytesReclaimed += item.sizeBytes;
            flushMovedPreferencesDomain(item.path);
            return;
        }
        const auto& error = std::get<platform::PlatformError>(moved);
        // A permission error sends the file to the administrator batch instead. No line is logged
        // now; the batch supplies the line later.
        if (isPermissionError(error))
            adminFiles.push_back(&item);
        else
            log(item.path, kActionMoveToTrash, false, error.description);
    }

    // A preferences file that went to the Trash may still be cached by the
    // preferences daemon; flushing its domain keeps it from being written back.
    // Only the domain whose own file this was ("{domain}.plist") is flushed.
    void flushMovedPreferencesDomain(const std::string& path) {
        // The trailing slash keeps a sibling folder whose name only starts with "Preferences" from
        // matching.
        const std::string preferences = host.homePath("Library/Preferences") + "/";
        if (!path.starts_with(preferences)) return;
        const std::string name = text::lastPathComponent(path);
        const auto domain = OrphanScanner::extractReverseDNSID(name, false);
        // For example, "com.example.app.plist" qualifies only if the extracted domain is exactly
        // "com.example.app". Domains starting with "com.apple." in any case are never flushed.
        if (!domain || name != *domain + ".plist" ||
            text::lowercased(*domain).starts_with("com.apple."))
            return;
        const gate::ToolRun run = effects.flushPreferencesDomain(*domain);
        // A refusal that only means there was nothing to do is not logged; a successful flush adds
        // no line.
        if (run.refused() && !run.nothingToDo) log(path, kActionDefaultsDelete, false, run.refusal);
    }

    void receiptItem(const OrphanItem& item) {
        const std::string id = receiptID(item);
        if (id.empty() || !PathSafety::isSafePkgReceiptID(id)) {
            log(item.path, kActionSafetyCheck, false,
                "Refusing unsafe or protected package receipt ID");
        } else if (dryRun) {
            log(item.path, kActionDryRunPkgutilForget, true, "Would forget receipt " + id);
        } else if (isHomeReceipt(item)) {
            // Installed for the user alone: the user forgets it, no administrator.
            ItemActionLog line = removeHomeReceipt(effects, item);
            if (line.succeeded) report.bytesReclaimed += item.sizeBytes;
            append(std::move(line), true);
        } else {
            // System receipts wait for the single administrator prompt.
            receipts.push_back(&item);
        }
    }

    void item(const OrphanItem& item) {
        switch (item.kind) {
            case OrphanItemKind::file:
                fileItem(item);
                break;
            case OrphanItemKind::pkgReceipt:
                receiptItem(item);
                break;
            case OrphanItemKind::keychainGeneric:
            case OrphanItemKind::keychainInternet:
            case OrphanItemKind::keychainCertificate:
                // Keychain items are changed immediately, without administrator rights.
                if (dryRun)
                    log(item.path, kActionDryRunKeychainRemove, true, item.labelForDisplay(host));
                else
                    append(removeKeychainOrphanItem(effects, item), true);
                break;
            case OrphanItemKind::launchServicesHandler:
                if (dryRun)
                    log(item.path, kActionDryRunPruneHandlers, true, item.labelForDisplay(host));
                else
                    append(removeLaunchServicesHandlers(effects, item), true);
                break;
            // Registrations wait until after the administrator batch. Unregistration acts only on
            // recorded paths that no longer exist, so bundles moved by the batch count as gone by
            // then.
            case OrphanItemKind::launchServicesRegistration:
                if (dryRun)
                    log(item.path, kActionDryRunLsregister, true, item.labelForDisplay(host));
                else
                    registrations.push_back(&item);
                break;
        }
    }
};

}  // namespace

RemovalReport trashOrphanItems(const Host& host, const std::vector<OrphanItem>& items, bool dryRun,
                               const ProgressObserver& progress, double adminPromptTimeoutSeconds) {
    gate::Selection selection;
    for (const OrphanItem& item : items) selection.paths.insert(item.path);
    gate::Gate gate(host, std::move(selection));
    Run run{host, gate.effects(), dryRun, {}, {}, {}, {}, {}};
    // Every progress report carries the bytes reclaimed so far.
    auto report = [&](const char* phase, std::int64_t done, std::int64_t total,
                      const std::string& path) {
        if (progress) progress({phase, done, total, path, 0, run.report.bytesReclaimed});
    };

    for (std::size_t i = 0; i < items.size(); ++i) {
        // The done count is the index before the item is handled, so the first report shows 0.
        report("Removing leftovers", static_cast<std::int64_t>(i),
               static_cast<std::int64_t>(items.size()), items[i].path);
        run.item(items[i]);
    }

    std::vector<OrphanItem> batchFiles;
    // Each deferred file is checked again with the stricter refusal flag before it can join the
    // batch.
    for (const OrphanItem* item : run.adminFiles) {
        if (std::string refusal = run.effects.removalRefusal(item->path, true); !refusal.empty())
            run.log(item->path, kActionSafetyCheck, false, std::move(refusal));
        else if (dryRun)
            run.log(item->path, kActionDryRunMoveAdmin, true, sizeText(*item));
        else
            batchFiles.push_back(*item);
    }

    // Only one prompt at most, and none in a dry run or when nothing needs administrator rights.
    if (!dryRun && (!batchFiles.empty() || !run.receipts.empty())) {
        report("Waiting for administrator approval", 0, -1, {});
        std::vector<OrphanItem> batchReceipts;
        for (const OrphanItem* item : run.receipts) batchReceipts.push_back(*item);
        AdminOrphanBatchResult batch = executeAdminOrphanBatch(
            run.effects, batchFiles, batchReceipts, adminPromptTimeoutSeconds);
        // Batch lines come back in input order, so line i belongs to batchFiles[i]. Moved files
        // are counted by the final lstat pass, while forgotten receipts are counted at once.
        for (std::size_t i = 0; i < batch.fileLogs.size(); ++i) {
            if (batch.fileLogs[i].succeeded) {
                run.removedPaths.push_back(batchFiles[i].path);
                run.report.bytesReclaimed += batchFiles[i].sizeBytes;
            }
            run.report.actions.push_back(std::move(batch.fileLogs[i]));
        }
        for (std::size_t i = 0; i < batch.pkgLogs.size(); ++i) {
            if (batch.pkgLogs[i].succeeded) {
                ++run.report.verifiedAbsentCount;
                run.report.bytesReclaimed += batchReceipts[i].sizeBytes;
            }
            run.report.actions.push_back(std::move(batch.pkgLogs[i]));
        }
    }

    // The list is filled only outside a dry run, so this loop never runs in one.
    for (const OrphanItem* item : run.registrations) {
        report("Unregistering stale applications", 0, -1, item->path);
        run.append(removeLaunchServicesRegistrations(run.effects, *item), true);
    }

    if (!dryRun) {
        // Every removed path is counted exactly once here, including those moved by the batch,
        // which does not itself add to verifiedAbsentCount.
        for (const std::string& path : run.removedPaths) {
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT)
                ++run.report.verifiedAbsentCount;
            else
                run.report.lingeringPaths.push_back(path);
        }
    }
    report("Done", static_cast<std::int64_t>(items.size()), static_cast<std::int64_t>(items.size()),
           {});
    return std::move(run.report);
}

}  // namespace tarnwick::SafetyRemover
