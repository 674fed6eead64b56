#include "core/planner/ArtifactScanner.h"
#include "platform/ProcessTable.h"

namespace tarnwick::ArtifactScanner {

std::vector<RunningProcessInfo> findProcessesInsideApp(const Host&, const std::string& appPath) {
    std::vector<RunningProcessInfo> inside;
    if (appPath.empty()) return inside;
    // Executable paths are on-disk paths on a simulated Mac as on a real one, so they compare
    // with the bundle's path directly; only the path decides, never a process name.
    const std::string prefix = appPath.ends_with('/') ? appPath : appPath + "/";
    const std::string exact = appPath.ends_with('/') ? appPath.substr(0, appPath.size() - 1) : appPath;
    for (platform::ProcessExecutable& process : platform::listProcessExecutables())
        if (process.executablePath.starts_with(prefix) || process.executablePath == exact)
            inside.push_back({process.pid, std::move(process.executablePath)});
    return inside;
}

}  // namespace tarnwick::ArtifactScanner
