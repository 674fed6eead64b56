#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/NoFollowFolders.h"

namespace tarnwick::platform {

int renameWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder,
                           const std::string& toName) {
    if (::syscall(SYS_renameat2, fromFolder, fromName.c_str(), toFolder, toName.c_str(),
                  RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

}  // namespace tarnwick::platform
