#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/NoFollowFolders.h"

namespace tarnwick::platform {

std::string pathOfOpenFolder(int folder) {
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    // A folder removed since it was opened has no path any more.
    struct stat status {};
    if (target.empty() || target.front() != '/' || ::fstat(folder, &status) != 0 ||
        status.st_nlink == 0)
        return {};
    return target;
}

}  // namespace tarnwick::platform
