#include <unistd.h>

#include <vector>

#include "platform/UserFolders.h"

namespace tarnwick::platform {

std::optional<std::string> darwinUserFolder(DarwinUserFolder which) {
    const int name =
        which == DarwinUserFolder::cache ? _CS_DARWIN_USER_CACHE_DIR : _CS_DARWIN_USER_TEMP_DIR;
    const size_t length = ::confstr(name, nullptr, 0);
    if (length == 0) return std::nullopt;
    std::vector<char> buffer(length, '\0');
    if (::confstr(name, buffer.data(), buffer.size()) == 0) return std::nullopt;
    std::string value(buffer.data());
    if (value.empty()) return std::nullopt;
    return value;
}

}  // namespace tarnwick::platform
