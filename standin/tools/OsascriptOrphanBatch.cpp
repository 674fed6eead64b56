// The leftover batch script: one sub-shell per operation, joined with "; ",
// so a failing operation does not stop the next. "MV SRC DST" unloads a launch
// item of /Library/LaunchDaemons or /Library/LaunchAgents first (judged on the
// simulated Mac's own paths, errors ignored), then moves only when nothing,
// not even a dangling link, is at DST, hands the tree to the user and makes it
// writable; "PKG ID" forgets the receipt, errors ignored.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "core/remover/AdminOrphanBatch.h"
#include "standin/tools/OsascriptScripts.h"

namespace fs = std::filesystem;

namespace tarnwick::standin::osascript {
namespace {

// A tool of the same Mac run the way the script's shell runs it with
// `>/dev/null 2>&1 || true`: its output and status are dropped.
void runQuietly(ToolContext& context, ToolMain tool, const char* name, const char* macPath,
                const Arguments& arguments) {
    std::ostringstream discarded;
    ToolContext quiet{name, macPath, context.host, discarded, discarded};
    tool(quiet, arguments);
}

// chmod -R u+w, never following links.
void makeWritableByOwner(const std::string& path) {
    std::error_code ec;
    auto addWrite = [](const fs::path& p) {
        struct stat status {};
        if (::lstat(p.c_str(), &status) == 0 && !S_ISLNK(status.st_mode))
            ::chmod(p.c_str(), (status.st_mode & 07777) | S_IWUSR);
    };
    addWrite(path);
    if (!fs::is_directory(fs::symlink_status(path, ec))) return;
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        addWrite(it->path());
}

void unloadLaunchItem(ToolContext& context, const std::string& source, const std::string& uid) {
    const auto macPath = context.host.macPath(source);
    if (!macPath || !macPath->ends_with(".plist")) return;
    std::string domain;
    if (macPath->starts_with("/Library/LaunchDaemons/"))
        domain = "system";
    else if (macPath->starts_with("/Library/LaunchAgents/"))
        domain = "gui/" + uid;
    else
        return;
    runQuietly(context, runLaunchctl, "launchctl", "/bin/launchctl",
               {"bootout", domain, *macPath});
}

ShellOutcome performBatch(ToolContext& context, const std::vector<std::string>& argv) {
    const std::string& owner = argv[0];
    const std::string& uid = argv[1];
    ShellOutcome last;
    for (std::size_t i = 3; i + 2 < argv.size(); i += 3) {
        const std::string& kind = argv[i];
        const std::string& first = argv[i + 1];
        const std::string& second = argv[i + 2];
        if (kind == "MV") {
            if (!insideMac(context, first) || !insideMac(context, second)) {
                last = {1, "simulated Mac: refusing a path outside the Mac"};
                continue;
            }
            unloadLaunchItem(context, first, uid);
            struct stat status {};
            if (::lstat(second.c_str(), &status) == 0) continue;  // [ ! -e ] && [ ! -L ]
            last = moveWithoutReplacing(context, first, second, owner);
            if (last.status == 0 && ::lstat(second.c_str(), &status) == 0 &&
                !S_ISLNK(status.st_mode))
                makeWritableByOwner(second);
        } else if (kind == "PKG") {
            runQuietly(context, runPkgutil, "pkgutil", "/usr/sbin/pkgutil", {"--forget", first});
            last = {0, ""};
        }
    }
    // The shell's status is the last sub-shell's.
    return last;
}

}  // namespace

const AdministratorScript kOrphanBatchScript{
    "leftover batch",
    SafetyRemover::kAdminOrphanBatchScript,
    3,
    performBatch,
};

}  // namespace tarnwick::standin::osascript
