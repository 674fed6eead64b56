#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/SystemIntegrity.h"

namespace tarnwick::platform {

bool hasProtectedFileFlags(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;
    return (status.st_flags & (SF_RESTRICTED | SF_NOUNLINK)) != 0;
}

bool hasRootlessAttribute(const std::string& path) {
    return ::getxattr(path.c_str(), "com.apple.rootless", nullptr, 0, 0, XATTR_NOFOLLOW) >= 0;
}

}  // namespace tarnwick::platform
