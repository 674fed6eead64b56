#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick::platform {

// When the application bundle at `bundlePath` was last opened, in seconds since
// 1970. A Mac keeps it as the Spotlight attribute kMDItemLastUsedDate; elsewhere
// (a simulated Mac) it is the bundle folder's access time. Absent when unknown.
std::optional<std::int64_t> applicationLastUsedTime(const std::string& bundlePath);

}  // namespace tarnwick::platform
