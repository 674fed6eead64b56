#include <fcntl.h>
#include <sys/param.h>

#include <string>

#include "platform/NoFollowFolders.h"

namespace tarnwick::platform {

std::string pathOfOpenFolder(int folder) {
    char path[MAXPATHLEN];
    if (::fcntl(folder, F_GETPATH, path) != 0) return {};
    return path;
}

}  // namespace tarnwick::platform
