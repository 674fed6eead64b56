#pragma once

#include <string>

namespace tarnwick::platform {

// Whether the item itself (a final symbolic link is not followed) carries the
// restricted or no-unlink file flags.
bool hasProtectedFileFlags(const std::string& path);

// Whether the item itself carries the rootless extended attribute, even empty.
bool hasRootlessAttribute(const std::string& path);

}  // namespace tarnwick::platform
