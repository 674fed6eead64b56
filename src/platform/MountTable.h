#pragma once

#include <string>
#include <vector>

namespace tarnwick::platform {

// Mounted-on paths of every mounted file system, in the table's order, without
// waiting for unresponsive file systems. Empty when the table cannot be read.
std::vector<std::string> mountedFileSystemPaths();

}  // namespace tarnwick::platform
