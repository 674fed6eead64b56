#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::text {

// File-style byte count, decimal units up to GB; negative counts read as 0.
std::string formatBytes(std::int64_t bytes);

}  // namespace tarnwick::text
