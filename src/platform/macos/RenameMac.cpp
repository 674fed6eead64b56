#include <stdio.h>

#include <cerrno>

#include "platform/NoFollowFolders.h"

namespace tarnwick::platform {

int renameWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder,
                           const std::string& toName) {
    if (::renameatx_np(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_EXCL) == 0)
        return 0;
    return errno;
}

}  // namespace tarnwick::platform
