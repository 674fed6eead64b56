#include <signal.h>
#include <sys/stat.h>

#include "platform/RunningApplications.h"

namespace tarnwick::platform {

bool sendTerminateSignal(std::int32_t pid) {
    // 0 and negative identifiers would signal whole process groups.
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace tarnwick::platform
