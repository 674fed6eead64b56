#include "core/remover/Restore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/records/RawValue.h"
#include "core/remover/RemovalActions.h"
#include "core/remover/TrashedItems.h"
#include "core/system/CommandRunner.h"
#include "core/system/PathUtilities.h"
#include "core/text/ByteCount.h"
#include "core/text/TextUtilities.h"
#include "platform/Trash.h"

namespace tarnwick::SafetyRemover {
namespace {

constexpr int kOccupiedStatus = 17;  // the move script's refusal of a taken destination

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

// Paths in a report are absolute and standardised; anything else was written
// by someone else.
std::string pathTextRefusal(const std::string& path) {
    if (path.empty() || path.front() != '/') return "Refusing relative path: " + path;
    if (path.find('\0') != std::string::npos) return "Refusing a path that holds a NUL";
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view component(path.data() + start, end - start);
        if (component == "." || component == ".." || (component.empty() && end != path.size()))
            return "Refusing a path with empty, \".\" or \"..\" components: " + path;
        start = end + 1;
    }
    return {};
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

bool containsCaseInsensitive(const std::string& text, const std::string& lowerNeedle) {
    return text::asciiLowercased(text).find(lowerNeedle) != std::string::npos;
}

struct Run {
    const Host& host;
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
        const auto error = platform::moveItemOutOfTrash(host, item.trashPath, line.path);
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

    // The administrator move script, run the other way: from the Trash to the
    // original path, refusing (17) anything already there.
    void putBackWithAdminPrivileges(const ItemActionLog& line) {
        const TrashedItem& item = *line.trashedItem;
        auto failed = [&](std::string detail) {
            log(line.path, kActionPutBackAdmin, false, std::move(detail));
        };
        const std::string ownerSpec = std::to_string(::getuid()) + ":" + std::to_string(::getgid());
        const std::string prompt = "Tarnwick needs administrator permission to put \"" +
                                   text::lastPathComponent(line.path) + "\" back.";
        const CommandResult result =
            CommandRunner::run(host.path("/usr/bin/osascript"),
                               {"-e", std::string(kAdminMoveScript), "--", item.trashPath,
                                line.path, ownerSpec, prompt},
                               adminPromptTimeoutSeconds);
        if (result.exitCode != 0) {
            const std::string out = text::trimmedWhitespaceAndNewlines(result.combinedOutput());
            if (out.find("-128") != std::string::npos ||
                containsCaseInsensitive(out, "user canceled"))
                return failed("Administrator authentication canceled by user.");
            if (out.find("(" + std::to_string(kOccupiedStatus) + ")") != std::string::npos)
                return failed("Something is at the original path again; nothing was replaced");
            return failed(out.empty() ? "Admin put back failed (exit " +
                                            std::to_string(result.exitCode) + ")"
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
        if (std::string refusal = pathTextRefusal(*path); !refusal.empty()) return refusal;

    // The original path: inside the managed Mac, and free.
    if (host.isSimulated() &&
        (!PathUtilities::liesInsideHost(host, line.path) || line.path == host.root))
        return "Refusing path outside the simulated Mac: " + line.path;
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
    Run run{host, dryRun, adminPromptTimeoutSeconds, {}};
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
