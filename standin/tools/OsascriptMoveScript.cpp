// The move-to-Trash script: refuse an occupied destination (status 17), then
// `/bin/mv -n -- SRC DST && (/usr/sbin/chown -Rh -- OWNER DST || true)`.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/remover/TrashMover.h"
#include "platform/NoFollowFolders.h"
#include "standin/tools/OsascriptScripts.h"

namespace fs = std::filesystem;

namespace tarnwick::standin::osascript {
namespace {

constexpr int kOccupiedStatus = 17;

bool parseOwner(const std::string& spec, uid_t& uid, gid_t& gid) {
    const auto colon = spec.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == spec.size()) return false;
    try {
        std::size_t used = 0;
        uid = static_cast<uid_t>(std::stoul(spec.substr(0, colon), &used));
        if (used != colon) return false;
        gid = static_cast<gid_t>(std::stoul(spec.substr(colon + 1), &used));
        return used == spec.size() - colon - 1;
    } catch (const std::exception&) {
        return false;
    }
}

// chown -Rh: every item below `path`, links themselves, never followed.
void changeOwnerTree(const std::string& path, uid_t uid, gid_t gid) {
    ::lchown(path.c_str(), uid, gid);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(path, ec))) return;
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        ::lchown(it->path().c_str(), uid, gid);
}

ShellOutcome performMove(ToolContext& context, const std::vector<std::string>& argv) {
    const std::string& source = argv[0];
    const std::string& destination = argv[1];
    for (const auto* path : {&source, &destination})
        if (!insideMac(context, *path))
            return {1, "simulated Mac: refusing a path outside the Mac: " + *path};

    // [ -e DST ] || [ -L DST ]
    struct stat status {};
    if (::lstat(destination.c_str(), &status) == 0 || ::stat(destination.c_str(), &status) == 0)
        return {kOccupiedStatus, ""};
    return moveWithoutReplacing(context, source, destination, argv[2]);
}

}  // namespace

ShellOutcome moveWithoutReplacing(ToolContext& context, const std::string& source,
                                  const std::string& destination, const std::string& owner) {
    for (const auto* path : {&source, &destination})
        if (!insideMac(context, *path))
            return {1, "simulated Mac: refusing a path outside the Mac: " + *path};

    // mv -n: rename without replacing; an occupied destination is skipped quietly.
    int error = 0;
    const fs::path from(source), to(destination);
    platform::FolderDescriptor fromFolder =
        platform::openFolderWithoutLinks(fs::canonical(from.parent_path()).string(), error);
    platform::FolderDescriptor toFolder =
        fromFolder ? platform::openFolderWithoutLinks(fs::canonical(to.parent_path()).string(), error)
                   : platform::FolderDescriptor();
    if (!fromFolder || !toFolder)
        return {1, "mv: rename " + source + " to " + destination + ": " + std::strerror(error)};
    error = platform::renameWithoutReplacing(fromFolder.get(), from.filename().string(),
                                             toFolder.get(), to.filename().string());
    if (error == EXDEV)  // the real mv would copy; the simulated Mac never does
        return {1, "mv: " + source + " and " + destination +
                       " are on different volumes; the simulated Mac does not copy"};
    if (error == EEXIST) return {0, ""};
    if (error != 0)
        return {1, "mv: rename " + source + " to " + destination + ": " + std::strerror(error)};

    uid_t uid = 0;
    gid_t gid = 0;
    if (parseOwner(owner, uid, gid)) changeOwnerTree(destination, uid, gid);
    return {0, ""};
}

const AdministratorScript kMoveScript{
    "move to Trash",
    SafetyRemover::kAdminMoveScript,
    4,
    performMove,
};

}  // namespace tarnwick::standin::osascript
