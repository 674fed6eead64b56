#include <libproc.h>

#include <vector>

#include "platform/RunningExecutables.h"

namespace tarnwick::platform {

std::vector<std::pair<std::int32_t, std::string>> runningExecutables() {
    std::vector<std::pair<std::int32_t, std::string>> processes;
    const int count = ::proc_listallpids(nullptr, 0);
    if (count < 1) return processes;
    std::vector<pid_t> pids(static_cast<std::size_t>(count) + 64, 0);
    const int listed = ::proc_listallpids(pids.data(), static_cast<int>(pids.size() * sizeof(pid_t)));
    if (listed < 1) return processes;
    for (int i = 0; i < listed && i < static_cast<int>(pids.size()); ++i) {
        if (pids[i] <= 1) continue;
        char buffer[4096];
        if (::proc_pidpath(pids[i], buffer, sizeof buffer) <= 0) continue;
        processes.emplace_back(pids[i], buffer);
    }
    return processes;
}

}  // namespace tarnwick::platform
