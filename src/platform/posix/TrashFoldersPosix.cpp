#include <sys/stat.h>
#include <unistd.h>

#include "platform/MountTable.h"
#include "platform/TrashFolders.h"

namespace tarnwick::platform {
namespace {

bool isAtOrBelow(const std::string& path, const std::string& folder) {
    if (folder.empty() || folder == "/") return !path.empty() && path.front() == '/';
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

}  // namespace

std::vector<std::string> trashFoldersOf(const Host& host) {
    std::vector<std::string> folders{host.homePath(".Trash")};
    struct stat home {};
    const bool homeKnown = ::stat(host.home.c_str(), &home) == 0;
    const std::string uid = std::to_string(::getuid());
    // Without a mount table only the home's Trash is known; finding fewer Trashes only offers less.
    const auto mounts = mountedFileSystemPaths().value_or(std::vector<std::string>{});
    for (const std::string& mount : mounts) {
        if (host.isSimulated() && !isAtOrBelow(mount, host.root)) continue;
        struct stat volume {};
        if (::stat(mount.c_str(), &volume) != 0) continue;
        // The home's volume uses the home's Trash.
        if (homeKnown && volume.st_dev == home.st_dev) continue;
        std::string trash = (mount == "/" ? std::string() : mount) + "/.Trashes/" + uid;
        bool known = false;
        for (const auto& folder : folders) known = known || folder == trash;
        if (!known) folders.push_back(std::move(trash));
    }
    return folders;
}

}  // namespace tarnwick::platform
