#pragma once

#include <string>

#include "platform/PlatformError.h"

// Whether an operation needs someone other than the current user. Asked by the
// leftover scan (to mark items) and by the removal (to decide on elevation).
namespace tarnwick::Permissions {

// Whether an error (or an error beneath it) means "not permitted".
[[nodiscard]] bool isPermissionError(const platform::PlatformError& error);

// Whether renaming the item needs someone other than the current user: it is
// owned by another user, not writable, or in a folder the user cannot write.
[[nodiscard]] bool requiresAdminForRename(const std::string& path);

}  // namespace tarnwick::Permissions
