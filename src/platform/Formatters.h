#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// File-style byte count: decimal units (1000 bytes per kB), bytes up to GB.
std::string formatByteCount(std::int64_t bytes);

// Local time with a fixed pattern in the POSIX locale. Understands the fields
// yyyy, MM, dd, HH, mm and ss; every other character is copied.
std::string formatLocalTime(std::chrono::system_clock::time_point when, std::string_view pattern);

}  // namespace tarnwick::platform
