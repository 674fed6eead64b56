#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/HomeDirectory.h"

namespace tarnwick::platform {

namespace {

std::vector<char> userRecordBuffer() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    return std::vector<char>(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
}

}  // namespace

std::string currentUserHomeDirectory() {
    std::vector<char> buffer = userRecordBuffer();
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::optional<std::string> homeDirectoryOfUser(const std::string& userName) {
    std::vector<char> buffer = userRecordBuffer();
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(userName.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found && found->pw_dir)
        return std::string(found->pw_dir);
    return std::nullopt;
}

std::optional<std::string> homeDirectoryOfUserID(uid_t user) {
    std::vector<char> buffer = userRecordBuffer();
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return std::string(found->pw_dir);
    return std::nullopt;
}

}  // namespace tarnwick::platform
