// Linux stand-ins for the macOS protection markers: the immutable and
// append-only inode flags play SF_RESTRICTED / SF_NOUNLINK, and the extended
// attribute "user.com.apple.rootless" plays "com.apple.rootless".
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/SystemIntegrity.h"

namespace tarnwick::platform {
namespace {

constexpr unsigned long kProtectedStatxAttributes = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
constexpr int kProtectedInodeFlags = FS_IMMUTABLE_FL | FS_APPEND_FL;

// The inode flags through the file itself. Only regular files and folders are
// opened: opening a device or a pipe could have side effects or block.
bool inodeFlagsProtected(const std::string& path, mode_t type) {
    if (!S_ISREG(type) && !S_ISDIR(type)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;  // the kernel writes an int whatever the ioctl number says
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return known && (flags & kProtectedInodeFlags) != 0;
}

}  // namespace

bool hasProtectedFileFlags(const std::string& path) {
    // statx reports the flags from the link-level status, like st_flags on macOS,
    // and needs no read permission; file systems that do not report them there
    // are asked through the inode-flags ioctl.
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &status) != 0)
        return false;
    if ((status.stx_attributes_mask & kProtectedStatxAttributes) == kProtectedStatxAttributes)
        return (status.stx_attributes & kProtectedStatxAttributes) != 0;
    return inodeFlagsProtected(path, status.stx_mode);
}

bool hasRootlessAttribute(const std::string& path) {
    return ::lgetxattr(path.c_str(), "user.com.apple.rootless", nullptr, 0) >= 0;
}

}  // namespace tarnwick::platform
