#include "core/remover/RunningProcessCheck.h"

#include "platform/RunningExecutables.h"

namespace tarnwick::SafetyRemover {

std::vector<RunningProcessInfo> processesRunningFrom(const std::string& appPath) {
    const std::string prefix = appPath.ends_with('/') ? appPath : appPath + "/";
    std::vector<RunningProcessInfo> found;
    for (auto& [pid, path] : platform::runningExecutables())
        if (path == appPath || path.starts_with(prefix)) found.push_back({pid, path});
    return found;
}

}  // namespace tarnwick::SafetyRemover
