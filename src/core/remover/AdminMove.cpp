// Moving one item into the Trash with administrator rights, through the
// system's script interpreter and its authentication prompt.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "core/remover/RemovalActions.h"
#include "core/remover/TrashedItems.h"
#include "core/remover/TrashMover.h"
#include "core/system/CommandRunner.h"
#include "core/system/PathSafety.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::SafetyRemover {

const std::string_view kAdminMoveScript =
    "on run argv\n"
    "    set srcPath to item 1 of argv\n"
    "    set dstPath to item 2 of argv\n"
    "    set ownerSpec to item 3 of argv\n"
    "    set promptMsg to item 4 of argv\n"
    "    set cmd to \"if [ -e \" & quoted form of dstPath & \" ] || [ -L \" & quoted form of "
    "dstPath & \" ]; then exit 17; fi; /bin/mv -n -- \" & quoted form of srcPath & \" \" & "
    "quoted form of dstPath & \" && (/usr/sbin/chown -Rh -- \" & quoted form of ownerSpec & "
    "\" \" & quoted form of dstPath & \" || true)\"\n"
    "    do shell script cmd with prompt promptMsg with administrator privileges\n"
    "end run";

namespace {

ItemActionLog failed(const std::string& path, std::string detail) {
    return {path, kActionMoveToTrashAdmin, false, std::move(detail)};
}

bool containsCaseInsensitive(const std::string& text, const std::string& lowerNeedle) {
    return text::asciiLowercased(text).find(lowerNeedle) != std::string::npos;
}

}  // namespace

ItemActionLog moveToTrashWithAdminPrivileges(const Host& host, const std::string& path,
                                             double promptTimeoutSeconds) {
    const auto validation = PathSafety::validateForDeletion(host, path, false);
    if (!validation.isSafe) return failed(path, validation.reason);

    const std::string trash = trashFolderForItem(host, path);
    struct stat item {};
    if (::lstat(path.c_str(), &item) != 0) return failed(path, "Target no longer exists");
    struct stat trashStatus {};
    if (::lstat(trash.c_str(), &trashStatus) != 0 || !S_ISDIR(trashStatus.st_mode))
        return failed(path, "User Trash folder unavailable or invalid (" + trash + ")");
    if (item.st_dev != trashStatus.st_dev)
        return failed(path, "Safety stop: target and Trash are on different volumes");

    const std::string destination = uniqueTrashDestination(path, trash, {});
    const std::string ownerSpec = std::to_string(::getuid()) + ":" + std::to_string(::getgid());
    const std::string prompt = "Tarnwick needs administrator permission to move \"" +
                               text::lastPathComponent(path) + "\" to the Trash.";
    const CommandResult result = CommandRunner::run(
        host.path("/usr/bin/osascript"),
        {"-e", std::string(kAdminMoveScript), "--", path, destination, ownerSpec, prompt},
        promptTimeoutSeconds);

    if (result.exitCode != 0) {
        const std::string out = text::trimmedWhitespaceAndNewlines(result.combinedOutput());
        if (out.find("-128") != std::string::npos || containsCaseInsensitive(out, "user canceled"))
            return failed(path, "Administrator authentication canceled by user.");
        if (out.empty())
            return failed(path,
                          "Admin move to Trash failed (exit " + std::to_string(result.exitCode) + ")");
        return failed(path, out);
    }
    struct stat after {};
    if (::lstat(path.c_str(), &after) != 0 && errno == ENOENT)
        return {path, kActionMoveToTrashAdmin, true,
                "Moved to Trash with admin privileges (" + text::lastPathComponent(destination) +
                    ")",
                describeTrashedItem(host, path, destination)};
    return failed(path, "Elevated move completed but source bundle still exists at " + path);
}

}  // namespace tarnwick::SafetyRemover
