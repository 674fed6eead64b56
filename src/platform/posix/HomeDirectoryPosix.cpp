#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/HomeDirectory.h"

namespace tarnwick::platform {

std::string currentUserHomeDirectory() {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return "/";
}

}  // namespace tarnwick::platform
