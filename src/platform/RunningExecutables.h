#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::platform {

// Every running process (identifiers 0 and 1 left out) with the path of its
// executable, in the order the system enumerates them; processes whose path
// cannot be read are skipped.
std::vector<std::pair<std::int32_t, std::string>> runningExecutables();

}  // namespace tarnwick::platform
