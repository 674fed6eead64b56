#pragma once

#include <string>

namespace tarnwick::platform {

// The file of the program that is running now, links resolved; empty when
// the system cannot tell.
std::string runningProgramPath();

}  // namespace tarnwick::platform
