/*
 * Runs checks in forked children under a changed identity or environment, and tells a test whether
 * the machine allows such children at all. Each child first runs a setup step and then the check,
 * and writes its message into a pipe that the parent reads until the child closes it. The
 * "unavailable" probes run the same setup with a trivial check, so a skip reason comes from the
 * step that actually failed.
 */
#include "ChildProcessTest.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "TempDir.h"

namespace tarnwick::testing {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Forks, runs `setup` then `check` in the child, and carries the child's
// message back through a pipe.
ChildOutcome runInChild(const std::function<std::string()>& setup, const ChildCheck& check) {
    // The pipe carries the child's text back, since whatever the child changes stays in the child.
    int fds[2];
    if (::pipe(fds) != 0) return {false, std::string("pipe: ") + std::strerror(errno)};
    pid_t pid = ::fork();
    if (pid < 0) return {false, std::string("fork: ") + std::strerror(errno)};
    if (pid == 0) {
        ::close(fds[0]);
        // The check runs only when setup returned no message, and a setup failure is reported as
        // the outcome.
        std::string message = setup();
        bool passed = false;
        if (message.empty()) {
            message = check();
            passed = message.empty();
        }
        // _exit ends the child without running the parent's exit handlers or flushing stdio
        // buffers it inherited from the parent.
        ssize_t ignored = ::write(fds[1], message.data(), message.size());
        (void)ignored;
        ::_exit(passed ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent has closed its write end, so this read reaches end of file once the child exits.
    std::string message;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal counts as failed even if it wrote nothing.
    bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!passed && message.empty())
        message = "child ended abnormally (status " + std::to_string(status) + ")";
    return {passed, message};
}

std::string dropPrivileges() {
    // Supplementary groups and the group id are dropped before the user id, because once the user
    // id is no longer root the process can no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0)
        return std::string("could not drop privileges: ") + std::strerror(errno);
    return {};
}

}  // namespace

std::optional<std::string> unprivilegedUserUnavailable() {
    // Only root can switch to another user, so without root no child is forked.
    if (::geteuid() != 0)
        return "needs root to drop to the unprivileged user (running as uid " +
               std::to_string(::geteuid()) + ")";
    // A container may withhold the right to change identity even from root.
    auto outcome = runInChild(dropPrivileges, [] { return std::string(); });
    if (!outcome.passed) return "cannot drop to the unprivileged user here: " + outcome.message;
    return std::nullopt;
}

ChildOutcome runAsUnprivilegedUser(const ChildCheck& check) {
    return runInChild(dropPrivileges, check);
}

std::optional<std::string> privateMountNamespaceUnavailable() {
    // Both steps are probed: a sandbox may grant the namespace but not the mount.
    auto outcome = runInChild(enterPrivateMountNamespace, [] {
        TempDir scratch;
        std::string failure = mountScratchVolume(scratch.path());
        if (failure.empty()) unmount(scratch.path());
        return failure;
    });
    if (!outcome.passed) return "no private mount namespace on this machine: " + outcome.message;
    return std::nullopt;
}

ChildOutcome runInPrivateMountNamespace(const ChildCheck& check) {
    return runInChild(enterPrivateMountNamespace, check);
}

std::optional<std::string> setuidRootUnavailable() {
    // Unless root can already drop to the unprivileged user, the check on setuid programs is not
    // reached.
    if (auto reason = unprivilegedUserUnavailable()) return reason;
    return setuidProgramsPowerless();
}

ChildOutcome runWithoutPidFds(const ChildCheck& check) {
    return runInChild(refusePidFdOpen, check);
}

std::string mountVolumeAndLoop(const std::string& tree, const std::string& volume,
                               const std::string& loop) {
    if (auto error = mountScratchVolume(volume); !error.empty()) return error;
    const std::string inside = volume + "/on-the-volume";
    const int fd = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // 1 << 20 = 1,048,576 bytes, the 1 MiB file on the volume.
    const std::string data(1 << 20, 'v');
    // A short write counts as a failure, the same as a failed open.
    const bool filled =
        fd >= 0 && ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    if (fd >= 0) ::close(fd);
    if (!filled) return "could not fill the volume";
    // The bind mount happens only after the volume is mounted and filled.
    return bindMount(tree, loop);
}

}  // namespace tarnwick::testing
