#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>

#include "platform/ProcessTable.h"

namespace tarnwick::platform {

namespace {

bool parsePid(const char* name, std::int32_t& pid) {
    const char* end = name;
    while (*end) ++end;
    if (end == name) return false;
    const auto [rest, error] = std::from_chars(name, end, pid);
    return error == std::errc() && rest == end && pid > 0;
}

}  // namespace

std::vector<ProcessExecutable> listProcessExecutables() {
    std::vector<ProcessExecutable> processes;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc) return processes;
    // One buffer for every link, as large as a path may be.
    std::string buffer(4096, '\0');
    while (const dirent* entry = ::readdir(proc.get())) {
        std::int32_t pid = 0;
        if (!parsePid(entry->d_name, pid) || pid == 1) continue;
        const std::string link = "/proc/" + std::string(entry->d_name) + "/exe";
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        // Kernel threads have no executable; a full buffer may be a cut path.
        if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) continue;
        processes.push_back({pid, buffer.substr(0, static_cast<std::size_t>(length))});
    }
    return processes;
}

}  // namespace tarnwick::platform
