#include <mach-o/dyld.h>
#include <stdlib.h>

#include <cstdint>
#include <vector>

#include "platform/RunningProgram.h"

namespace tarnwick::platform {

std::string runningProgramPath() {
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
    char* real = ::realpath(buffer.data(), nullptr);
    if (!real) return {};
    std::string path(real);
    ::free(real);
    return path;
}

}  // namespace tarnwick::platform
