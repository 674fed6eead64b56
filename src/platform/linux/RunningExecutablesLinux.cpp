#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/RunningExecutables.h"

namespace tarnwick::platform {

std::vector<std::pair<std::int32_t, std::string>> runningExecutables() {
    std::vector<std::pair<std::int32_t, std::string>> processes;
    DIR* proc = ::opendir("/proc");
    if (!proc) return processes;
    while (dirent* entry = ::readdir(proc)) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        const long pid = std::strtol(entry->d_name, nullptr, 10);
        if (pid <= 1) continue;
        char buffer[4096];
        const std::string link = "/proc/" + std::string(name) + "/exe";
        const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
        if (length <= 0 || length == static_cast<ssize_t>(sizeof buffer)) continue;
        std::string path(buffer, static_cast<std::size_t>(length));
        // The kernel marks an executable that was removed or renamed away.
        constexpr std::string_view kDeleted = " (deleted)";
        if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
        processes.emplace_back(static_cast<std::int32_t>(pid), std::move(path));
    }
    ::closedir(proc);
    return processes;
}

}  // namespace tarnwick::platform
