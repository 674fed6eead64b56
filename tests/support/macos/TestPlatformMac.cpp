#include <errno.h>
#include <libproc.h>
#include <stdio.h>
#include <sys/proc_info.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <util.h>

#include <cstring>
#include <sstream>

#include "TestPlatform.h"

namespace tarnwick::testing {
namespace {

constexpr const char* kNoMountNamespaces =
    "macOS has none (nothing can be mounted for one test alone)";
constexpr const char* kNoScratchMounts =
    "scratch mounts need a private mount namespace, which macOS does not have";

// What `ps` prints for the given options, one line per process.
std::string processListing(const std::string& arguments) {
    std::string text;
    if (FILE* ps = ::popen(("/bin/ps " + arguments + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = ::fread(buffer, 1, sizeof buffer, ps)) > 0;) text.append(buffer, n);
        ::pclose(ps);
    }
    return text;
}

}  // namespace

std::string enterPrivateMountNamespace() {
    return kNoMountNamespaces;
}

std::string mountScratchVolume(const std::string&, const std::string&) {
    return kNoScratchMounts;
}

std::string bindMount(const std::string&, const std::string&) {
    return "macOS has no bind mounts";
}

std::string unmount(const std::string&) {
    return kNoScratchMounts;
}

std::string hideMountTable() {
    return kNoScratchMounts;
}

std::string mountVolumeWithoutExclusiveRenames(const std::string&) {
    return kNoScratchMounts;
}

std::string releaseVolumeWithoutExclusiveRenames(const std::string&) {
    return kNoScratchMounts;
}

// Nothing on macOS stops a setuid program from gaining its owner's rights.
std::optional<std::string> setuidProgramsPowerless() {
    return std::nullopt;
}

std::string executableOfProcess(pid_t pid) {
    char path[PROC_PIDPATHINFO_MAXSIZE];
    const int length = ::proc_pidpath(pid, path, sizeof path);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

bool isRunningProcess(pid_t pid) {
    // ps(1)'s state column: "Z" marks a zombie; nothing is printed for a process that is gone.
    const std::string state = processListing("-o state= -p " + std::to_string(pid));
    return !state.empty() && state.find('Z') == std::string::npos;
}

std::vector<pid_t> processesWithArguments(const std::vector<std::string>& arguments) {
    // ps joins the arguments with spaces.
    std::string marker;
    for (const auto& argument : arguments) marker += (marker.empty() ? "" : " ") + argument;
    std::vector<pid_t> found;
    std::istringstream lines(processListing("-axww -o pid= -o command="));
    for (std::string line; std::getline(lines, line);)
        if (line.find(marker) != std::string::npos) found.push_back(std::stoi(line));
    return found;
}

long peakResidentKiB() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return usage.ru_maxrss / 1024;  // bytes on macOS
}

pid_t forkOnPseudoTerminal(int* controller, const winsize& size) {
    winsize copy = size;
    return ::forkpty(controller, nullptr, nullptr, &copy);
}

std::string setProtectedFileFlag(const std::string& path, bool on) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::strerror(errno);
    const auto flags = on ? (status.st_flags | SF_NOUNLINK) : (status.st_flags & ~SF_NOUNLINK);
    if (::chflags(path.c_str(), flags) != 0) return std::strerror(errno);
    return {};
}

std::string markRootless(const std::string& path) {
    if (::setxattr(path.c_str(), "com.apple.rootless", "", 0, 0, 0) != 0)
        return std::strerror(errno);
    return {};
}

// devfs and fdesc hold device nodes and links only.
std::optional<std::string> kernelInterfaceFile() {
    return std::nullopt;
}

std::optional<std::string> procFilesUnavailable() {
    return "macOS has no /proc";
}

std::optional<std::string> kernelWithoutPidFdsUnavailable() {
    return "macOS has no pidfds: its command runner waits on a kqueue";
}

std::string refusePidFdOpen() {
    return *kernelWithoutPidFdsUnavailable();
}

std::array<long long, 4> fileChangeTimes(const struct stat& status) {
    return {status.st_mtimespec.tv_sec, status.st_mtimespec.tv_nsec, status.st_ctimespec.tv_sec,
            status.st_ctimespec.tv_nsec};
}

}  // namespace tarnwick::testing
