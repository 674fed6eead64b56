// One openat2 look-up that refuses every symbolic link on the way, in place of a
// status call per component.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "platform/NoFollowFolders.h"

namespace tarnwick::platform {

bool existsBelowWithoutLinks(const std::string& folder, const std::string& relative) {
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string::npos ||
        folder.find('\0') != std::string::npos)
        return false;
    const int base = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return false;
    struct open_how how {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_XDEV;
    const long fd = ::syscall(SYS_openat2, base, relative.c_str(), &how, sizeof how);
    ::close(base);
    if (fd < 0) return false;  // a link, nothing there, or a kernel without openat2
    ::close(static_cast<int>(fd));
    return true;
}

}  // namespace tarnwick::platform
