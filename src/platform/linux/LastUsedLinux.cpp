#include <sys/stat.h>

#include "platform/LastUsed.h"

namespace tarnwick::platform {

std::optional<std::int64_t> applicationLastUsedTime(const std::string& bundlePath) {
    // No Spotlight here: a simulated Mac's bundles carry their use as the folder's access time.
    struct stat status {};
    if (::lstat(bundlePath.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(status.st_atim.tv_sec);
}

}  // namespace tarnwick::platform
