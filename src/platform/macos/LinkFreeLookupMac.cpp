// Each folder on the way is opened for searching only and without following a
// link; the last component's status is taken without following it either.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/NoFollowFolders.h"

namespace tarnwick::platform {

bool existsBelowWithoutLinks(const std::string& folder, const std::string& relative) {
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string::npos ||
        folder.find('\0') != std::string::npos)
        return false;
    int current = ::open(folder.c_str(), O_SEARCH | O_DIRECTORY | O_CLOEXEC);
    if (current < 0) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string name = relative.substr(start, slash - start);
        if (slash == std::string::npos) {
            struct stat status {};
            const bool plain =
                ::fstatat(current, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISLNK(status.st_mode);
            ::close(current);
            return plain;
        }
        const int next =
            ::openat(current, name.c_str(), O_SEARCH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(current);
        if (next < 0) return false;
        current = next;
        start = slash + 1;
    }
}

}  // namespace tarnwick::platform
