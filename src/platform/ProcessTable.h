#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::platform {

struct ProcessExecutable {
    std::int32_t pid = 0;
    std::string executablePath;  // the path's bytes as the system reports them
};

// Every process whose executable path can be read, in the order the system
// enumerates processes; the kernel's (0) and init's (1) entries are left out.
// A process that cannot be asked (another user's, one that just ended) is
// missing; a failing enumeration gives an empty list.
std::vector<ProcessExecutable> listProcessExecutables();

}  // namespace tarnwick::platform
