#include "core/remover/Restore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/gate/Effects.h"
#include "core/gate/Policy.h"
#include "core/records/RawValue.h"
#include "core/remover/RemovalActions.h"
#include "core/remover/TrashedItems.h"
#include "core/system/PathUtilities.h"
#include "core/text/ByteCount.h"
#include "core/text/TextUtilities.h"
#include "platform/Trash.h"

namespace tarnwick::SafetyRemover {
namespace {

// What a removal did that no Trash holds, by the action that did it.
const char* whyNotInTrash(const std::string& action) {
    static const std::pair<std::string_view, const char*> kReasons[] = {
        {kActionUnlinkSymlink, "Symbolic links are unlinked, not moved to the Trash"},
        {kActionKeychainRemove,
         "Keychain items are deleted with the system's keychain tool, not moved to the Trash"},
        {kActionPkgutilForget,
         "Installer receipts are forgotten with pkgutil, not moved to the Trash"},
        {kActionPruneHandlers,
         "LaunchServices handler bindings are pruned, not moved to the Trash; choose the "
         "default applications again"},
        {kActionLaunchServicesUnregister,
         "LaunchServices registrations are removed, not moved to the Trash; an application is "
         "registered again when it is opened"},
        {kActionTccReset,
         "Privacy grants are reset, not moved to the Trash; the application asks for them "
         "again"},
    };
    for (const auto& [name, reason] : kReasons)
        if (action == name) return reason;
    return nullptr;
}

bool isMoveToTrash(const std::string& action) {
    return action == kActionMoveToTrash || action == kActionMoveToTrashAdmin;
}

std::string typeName(TrashedItemType type) {
    switch (type) {
        case TrashedItemType::file:
            return "file";
        case TrashedItemType::folder:
            return "folder";
        case TrashedItemType::symlink:
            return "symbolic link";
        case TrashedItemType::other:
            return "special file";
    }
    return "item";
}

// What the item must still be when it leaves the Trash.
gate::ItemShape shapeOf(const TrashedItem& item) {
    gate::ItemShape shape;
    shape.isFolder = item.type == TrashedItemType::folder;
    if (item.ownerID) shape.owner = *item.ownerID;
    if (item.mode) shape.mode = *item.mode;
    return shape;
}

struct Run {
    const Host& host;
    gate::Effects& effects;
    bool dryRun;
    double adminPromptTimeoutSeconds;
    RestoreReport report;

    void log(const std::string& path, const char* action, bool succeeded, std::string detail) {
        report.actions.emplace_back(path, action, succeeded, std::move(detail));
    }

    void restored(const ItemActionLog& line, const char* action, std::string detail) {
        log(line.path, action, true, std::move(detail));
        ++report.restoredCount;
        report.bytesRestored += std::max<std::int64_t>(line.trashedItem->sizeBytes, 0);
    }

    void putBack(const ItemActionLog& line) {
        if (std::string refusal = putBackRefusal(host, line); !refusal.empty()) {
            log(line.path, kActionSafetyCheck, false, std::move(refusal));
            return;
        }
        const TrashedItem& item = *line.trashedItem;
        const std::string trashName = text::lastPathComponent(item.trashPath);
        const bool admin = line.action == kActionMoveToTrashAdmin;
        if (dryRun) {
            const std::string parent = text::deletingLastPathComponent(line.path);
            const bool needsAdmin = admin && ::access(parent.c_str(), W_OK) != 0;
            log(line.path, needsAdmin ? kActionDryRunPutBackAdmin : kActionDryRunPutBack, true,
                "Passed the checks; would put back " + trashName + " (" +
                    text::formatBytes(item.sizeBytes) + ")");
            return;
        }
        const auto error = effects.putBack(item.trashPath, line.path, shapeOf(item));
        if (!error) {
            restored(line, kActionPutBack, "Put back from the Trash (" + trashName + ")");
            return;
        }
        // Only what needed the administrator to leave may ask for it to return.
        if (admin && isPermissionError(*error)) {
            putBackWithAdminPrivileges(line);
            return;
        }
        log(line.path, kActionPutBack, false, error->description);
    }

    // As root only Tarnwick's privileged program: it checks the destination
    // again, takes the item out of the Trash into a folder only root may write,
    // checks there that it is still the item that left (type, owner,
    // permissions, one name) and only then renames it to its original path.
    void putBackWithAdminPrivileges(const ItemActionLog& line) {
        const TrashedItem& item = *line.trashedItem;
        auto failed = [&](std::string detail) {
            log(line.path, kActionPutBackAdmin, false, std::move(detail));
        };
        gate::AdministratorRun run;
        run.putBacks.push_back({item.trashPath, line.path, shapeOf(item)});
        run.prompt = "Tarnwick needs administrator permission to put \"" +
                     text::lastPathComponent(line.path) + "\" back.";
        const auto outcome = effects.runAsAdministrator(run, adminPromptTimeoutSeconds);
        if (!outcome.putBackRefusals.front().empty())
            return failed(outcome.putBackRefusals.front());
        if (outcome.result.exitCode != 0) {
            if (outcome.canceled()) return failed("Administrator authentication canceled by user.");
            if (std::string reason = outcome.stepFailure(outcome.putBackSteps.front());
                !reason.empty())
                return failed(reason);
            const std::string out = outcome.output();
            return failed(out.empty() ? "Admin put back failed (exit " +
                                            std::to_string(outcome.result.exitCode) + ")"
                                      : out);
        }
        int error = 0;
        if (PathUtilities::isAbsent(item.trashPath, error) &&
            !PathUtilities::isAbsent(line.path, error))
            return restored(line, kActionPutBackAdmin,
                            "Put back from the Trash with admin privileges (" +
                                text::lastPathComponent(item.trashPath) + ")");
        failed("Elevated put back completed but the item is still in the Trash at " +
               item.trashPath);
    }
};

}  // namespace

bool RestoreReport::allSucceeded() const {
    return std::all_of(actions.begin(), actions.end(),
                       [](const ItemActionLog& line) { return line.succeeded; });
}

std::string putBackRefusal(const Host& host, const ItemActionLog& line) {
    if (!line.trashedItem) return "The report does not record where this item went in the Trash";
    const TrashedItem& recorded = *line.trashedItem;
    for (const std::string* path : {&line.path, &recorded.trashPath})
        if (std::string refusal = gate::reportPathRefusal(*path); !refusal.empty()) return refusal;

    // The original path: where a removal could have taken the item from, by
    // the same rules as a removal, and free.
    if (std::string refusal = gate::putBackDestinationRefusal(host, line.path); !refusal.empty())
        return refusal;
    int error = 0;
    if (!PathUtilities::isAbsent(line.path, error)) {
        if (error == 0) return "Something is at the original path again; nothing was replaced";
        return "Cannot tell whether the original path is free: " +
               std::string(std::strerror(error));
    }
    const std::string parent = text::deletingLastPathComponent(line.path);
    struct stat parentStatus {};
    if (::lstat(parent.c_str(), &parentStatus) != 0 || !S_ISDIR(parentStatus.st_mode))
        return "The folder it was in no longer exists (" + parent + ")";

    // The Trash item: directly in a Trash folder of the host, and the same item.
    if (PathUtilities::isAbsent(recorded.trashPath, error))
        return "No longer in the Trash: " + recorded.trashPath;
    if (!platform::trashFolderHolding(host, recorded.trashPath))
        return "Refusing a Trash path that does not lie in a Trash folder: " + recorded.trashPath;
    const std::string changed = "No longer the item that was moved: ";
    const auto type = itemTypeAt(recorded.trashPath);
    if (type != recorded.type)
        return changed + "it was a " + typeName(recorded.type) + ", the Trash holds a " +
               (type ? typeName(*type) : std::string("missing item"));
    const auto bundleID = bundleIdentifierFor(host, line.path, recorded.trashPath);
    if (bundleID != recorded.bundleID)
        return changed + "its bundle identifier is " + bundleID.value_or("unreadable") +
               ", it was " + recorded.bundleID.value_or("unreadable");
    const std::int64_t size = PathUtilities::diskSize(recorded.trashPath);
    if (size != recorded.sizeBytes)
        return changed + "its size is " + std::to_string(size) + " bytes, it was " +
               std::to_string(recorded.sizeBytes);
    return {};
}

RestoreReport restoreFromTrash(const Host& host, const std::vector<ItemActionLog>& removal,
                               bool dryRun, const ProgressObserver& progress,
                               double adminPromptTimeoutSeconds) {
    gate::Selection selection;
    for (const auto& line : removal) selection.paths.insert(line.path);
    gate::Gate gate(host, std::move(selection));
    Run run{host, gate.effects(), dryRun, adminPromptTimeoutSeconds, {}};
    const auto total = static_cast<std::int64_t>(removal.size());
    std::int64_t done = 0;
    for (auto line = removal.rbegin(); line != removal.rend(); ++line, ++done) {
        if (!line->succeeded) continue;  // nothing was removed
        if (progress) {
            ProgressUpdate update;
            update.phase = "Putting back";
            update.done = done;
            update.total = total;
            update.currentPath = line->path;
            update.bytesMeasured = run.report.bytesRestored;
            progress(update);
        }
        if (isMoveToTrash(line->action))
            run.putBack(*line);
        else if (const char* reason = whyNotInTrash(line->action))
            run.log(line->path, kActionCannotPutBack, false, reason);
    }
    return std::move(run.report);
}

}  // namespace tarnwick::SafetyRemover
