#pragma once

#include <optional>
#include <string>

namespace tarnwick::platform {

enum class DarwinUserFolder { cache, temporary };

// The raw configuration-string value of a Darwin per-user folder
// (_CS_DARWIN_USER_CACHE_DIR / _CS_DARWIN_USER_TEMP_DIR); absent where the
// platform has no such folders.
std::optional<std::string> darwinUserFolder(DarwinUserFolder which);

}  // namespace tarnwick::platform
