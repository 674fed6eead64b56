#include <sys/mount.h>
#include <sys/param.h>

#include <string_view>

#include "platform/RegularFile.h"

namespace tarnwick::platform {

bool isOnPseudoFileSystem(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return true;
    const std::string_view type(info.f_fstypename);
    return type == "devfs" || type == "fdesc";
}

}  // namespace tarnwick::platform
