#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {

// Mounted-on paths of every mounted file system, in the table's order, without
// waiting for unresponsive file systems. Nothing when the table cannot be read
// (a table without a single file system counts as unread): callers that guard
// against mounts must then refuse rather than assume there are none.
[[nodiscard]] std::optional<std::vector<std::string>> mountedFileSystemPaths();

}  // namespace tarnwick::platform
