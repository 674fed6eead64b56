#include "core/system/Permissions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/text/TextUtilities.h"

namespace tarnwick::Permissions {

bool isPermissionError(const platform::PlatformError& error) {
    if (error.domain == platform::kCocoaErrorDomain && (error.code == 513 || error.code == 257))
        return true;
    if (error.domain == platform::kPosixErrorDomain &&
        (error.code == EACCES || error.code == EPERM))
        return true;
    if (error.domain == platform::kOSStatusErrorDomain && error.code == -5000) return true;
    return error.underlying && isPermissionError(*error.underlying);
}

bool requiresAdminForRename(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;
    if (status.st_uid != ::getuid()) return true;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0) return true;
    const std::string parent = text::deletingLastPathComponent(path);
    if (parent.empty()) return false;
    return ::access(parent.c_str(), W_OK) != 0;
}

}  // namespace tarnwick::Permissions
