#include "platform/UserFolders.h"

namespace tarnwick::platform {

// Linux has no Darwin per-user folders; only a simulated Mac names them.
std::optional<std::string> darwinUserFolder(DarwinUserFolder) {
    return std::nullopt;
}

}  // namespace tarnwick::platform
