#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestPlatform.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

std::string failed(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

std::string enterPrivateMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) return failed("unshare(CLONE_NEWNS)");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("making / private");
    return {};
}

std::string mountScratchVolume(const std::string& path, const std::string& options) {
    if (::mount("tarnwick-test", path.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return failed("mount tmpfs on " + path);
    return {};
}

std::string bindMount(const std::string& source, const std::string& target) {
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return failed("bind mount");
    return {};
}

std::string unmount(const std::string& path) {
    if (::umount(path.c_str()) != 0) return failed("umount");
    return {};
}

// A cgroup v1 hierarchy of its own: each folder made there is a cgroup, renamed
// only within its parent and refusing RENAME_NOREPLACE. The kernel keeps the
// hierarchy while it has cgroups, so releasing removes them first.
std::string mountVolumeWithoutExclusiveRenames(const std::string& path) {
    const std::string options = "none,name=tarnwick-test-" + std::to_string(::getpid());
    if (::mount("tarnwick-test", path.c_str(), "cgroup", 0, options.c_str()) != 0)
        return failed("mount a cgroup hierarchy on " + path);
    return {};
}

std::string releaseVolumeWithoutExclusiveRenames(const std::string& path) {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
    std::string error;
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        if (::rmdir(folder->c_str()) != 0 && error.empty())
            error = failed("rmdir " + folder->string());
    if (auto unmounted = unmount(path); error.empty()) error = unmounted;
    return error;
}

// A fresh, empty /proc: the kernel's mount table is gone from view.
std::string hideMountTable() {
    return mountScratchVolume("/proc");
}

std::optional<std::string> setuidProgramsPowerless() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("NoNewPrivs:") && line.find('1') != std::string::npos)
            return "setuid programs cannot gain privileges here (no_new_privs is set)";
    return std::nullopt;
}

std::string executableOfProcess(pid_t pid) {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

bool isRunningProcess(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

std::vector<pid_t> processesWithArguments(const std::vector<std::string>& arguments) {
    std::string marker;
    for (const auto& argument : arguments) marker += argument + '\0';
    std::vector<pid_t> found;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Read by hand: a process that ends meanwhile fails the read.
        const int fd = ::open(("/proc/" + name + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        ::close(fd);
        if (text.find(marker) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

pid_t forkOnPseudoTerminal(int* controller, const winsize& size) {
    winsize copy = size;
    return ::forkpty(controller, nullptr, nullptr, &copy);
}

std::string setProtectedFileFlag(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    int flags = 0;
    std::string error;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        error = std::strerror(errno);
    } else {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) error = std::strerror(errno);
    }
    ::close(fd);
    return error;
}

std::string markRootless(const std::string& path) {
    if (::setxattr(path.c_str(), "user.com.apple.rootless", "", 0, 0) != 0)
        return std::strerror(errno);
    return {};
}

std::optional<std::string> kernelInterfaceFile() {
    return "/proc/self/status";
}

std::optional<std::string> procFilesUnavailable() {
    return std::nullopt;
}

std::optional<std::string> kernelWithoutPidFdsUnavailable() {
    return std::nullopt;
}

std::string refusePidFdOpen() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return failed("cannot install the seccomp filter");
    if (::syscall(SYS_pidfd_open, ::getpid(), 0) >= 0 || errno != ENOSYS)
        return "pidfd_open was not refused";
    return {};
}

std::array<long long, 4> fileChangeTimes(const struct stat& status) {
    return {status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_ctim.tv_sec,
            status.st_ctim.tv_nsec};
}

}  // namespace tarnwick::testing
