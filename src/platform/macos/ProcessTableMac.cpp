#include <libproc.h>
#include <sys/proc_info.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ProcessTable.h"

namespace tarnwick::platform {

std::vector<ProcessExecutable> listProcessExecutables() {
    std::vector<ProcessExecutable> processes;
    const int count = ::proc_listallpids(nullptr, 0);
    if (count < 1) return processes;
    // Spare slots absorb processes started between the two calls.
    std::vector<pid_t> pids(static_cast<std::size_t>(count) + 64, 0);
    const int listed = ::proc_listallpids(pids.data(), static_cast<int>(pids.size() * sizeof(pid_t)));
    if (listed < 1) return processes;
    char path[PROC_PIDPATHINFO_MAXSIZE];
    const std::size_t n = std::min(static_cast<std::size_t>(listed), pids.size());
    for (std::size_t i = 0; i < n; ++i) {
        const pid_t pid = pids[i];
        if (pid == 0 || pid == 1) continue;
        const int length = ::proc_pidpath(pid, path, sizeof path);
        if (length <= 0) continue;
        processes.push_back({static_cast<std::int32_t>(pid), std::string(path, static_cast<std::size_t>(length))});
    }
    return processes;
}

}  // namespace tarnwick::platform
