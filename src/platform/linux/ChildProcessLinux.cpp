#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>

#include "platform/ChildProcess.h"

extern char** environ;

namespace tarnwick::platform {

struct ChildProcess::State {
    pid_t pid = -1;
    bool reaped = false;
    bool exitObserved = false;  // ended, left unreaped so its group id stays taken
    int status = -1;
    bool signaled = false;
    // Readable once the child has ended: a pidfd, or an eventfd set by the
    // watcher thread on kernels without pidfds.
    int exitFd = -1;
    std::thread watcher;
    std::array<int, 2> readFd{-1, -1};
    std::array<bool, 2> atEnd{false, false};
    std::array<std::vector<std::uint8_t>, 2> bytes;
    std::array<bool, 2> truncated{false, false};
    std::size_t keptBytes = SIZE_MAX;
};

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;  // one default pipe buffer

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The child's 0-2 are set up with dup2; a pipe end that landed on one of them
// (the caller had closed its own) would be clobbered, so it moves above.
int aboveStandardStreams(int fd) {
    if (fd > 2) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

// Close-on-exec from the start, so a tool spawned meanwhile by another thread
// never holds our pipe open. Only our reading end is non-blocking.
int makePipe(std::array<int, 2>& ends) {
    int raw[2];
    if (::pipe2(raw, O_CLOEXEC) != 0) return errno;
    ends = {aboveStandardStreams(raw[0]), aboveStandardStreams(raw[1])};
    if (ends[0] < 0 || ends[1] < 0 || ::fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
        int saved = errno;
        closeFd(ends[0]);
        closeFd(ends[1]);
        return saved;
    }
    return 0;
}

int spawn(pid_t& pid, const std::string& path, const std::vector<char*>& argv, int outputEnd,
          int errorEnd) {
    posix_spawn_file_actions_t actions;
    if (int rc = ::posix_spawn_file_actions_init(&actions)) return rc;
    posix_spawnattr_t attributes;
    if (int rc = ::posix_spawnattr_init(&attributes)) {
        ::posix_spawn_file_actions_destroy(&actions);
        return rc;
    }
    // Ignored signals and a blocked mask would otherwise pass to the tool and
    // could make it deaf to the time limit's SIGTERM.
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    int rc = ::posix_spawn_file_actions_adddup2(&actions, outputEnd, STDOUT_FILENO);
    if (!rc) rc = ::posix_spawn_file_actions_adddup2(&actions, errorEnd, STDERR_FILENO);
    if (!rc) rc = ::posix_spawnattr_setsigmask(&attributes, &none);
    if (!rc) rc = ::posix_spawnattr_setsigdefault(&attributes, &all);
    // A group of its own, so the end of a time limit reaches the processes the tool started.
    if (!rc) rc = ::posix_spawnattr_setpgroup(&attributes, 0);
    if (!rc)
        rc = ::posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    // posix_spawn shares the caller's memory until exec instead of copying
    // its page tables, so a large caller spawns as fast as a small one.
    if (!rc) rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// Without pidfds a thread waits for the exit and raises an eventfd. WNOWAIT
// leaves the reaping to the owner, so the pid cannot be reused while a signal
// may still be sent to it.
int startExitWatcher(ChildProcess::State& state) {
    int notify = ::eventfd(0, EFD_CLOEXEC);
    if (notify < 0) return errno;
    try {
        state.watcher = std::thread([pid = state.pid, notify] {
            siginfo_t info{};
            while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
                   errno == EINTR) {
            }
            std::uint64_t one = 1;
            ssize_t ignored = ::write(notify, &one, sizeof one);
            (void)ignored;
        });
    } catch (const std::exception&) {
        ::close(notify);
        return EAGAIN;
    }
    state.exitFd = notify;
    return 0;
}

// Called directly: the C library may lack the wrapper (glibc 2.36 declares it
// without C linkage).
int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

void reapChild(ChildProcess::State& state) {
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(state.pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    state.reaped = true;
    if (got == state.pid) {
        if (WIFEXITED(status)) {
            state.status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            state.status = WTERMSIG(status);
            state.signaled = true;
        }
    }
    if (state.watcher.joinable()) state.watcher.join();
    closeFd(state.exitFd);
}

void readOnce(ChildProcess::State& state, std::size_t stream) {
    std::array<std::uint8_t, kReadChunk> chunk;
    ssize_t got = ::read(state.readFd[stream], chunk.data(), chunk.size());
    if (got > 0) {
        auto& kept = state.bytes[stream];
        const std::size_t room = state.keptBytes - std::min(state.keptBytes, kept.size());
        const std::size_t take = std::min(room, static_cast<std::size_t>(got));
        kept.insert(kept.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
        if (take < static_cast<std::size_t>(got)) state.truncated[stream] = true;
        return;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // End of file; a failed read ends the stream the same way.
    state.atEnd[stream] = true;
    closeFd(state.readFd[stream]);
}

enum class OnExit { ignore, observe };

bool overflowed(const ChildProcess::State& state) {
    return state.truncated[0] || state.truncated[1];
}

// One wait for readiness, then one read from each ready stream; notes the
// child's exit when it has been signalled.
void pump(ChildProcess::State& state, ChildProcess::Clock::time_point deadline, OnExit onExit) {
    std::array<pollfd, 3> fds{};
    std::array<std::size_t, 3> streamOf{};
    nfds_t count = 0;
    for (std::size_t stream = 0; stream < 2; ++stream) {
        if (state.readFd[stream] < 0) continue;
        streamOf[count] = stream;
        fds[count++] = {state.readFd[stream], POLLIN, 0};
    }
    const nfds_t exitIndex = count;
    if (onExit != OnExit::ignore && !state.reaped && !state.exitObserved)
        fds[count++] = {state.exitFd, POLLIN, 0};
    if (count == 0) return;

    timespec timeout{};
    timespec* timeoutPointer = nullptr;
    if (deadline != ChildProcess::Clock::time_point::max()) {
        auto remaining =
            std::max(deadline - ChildProcess::Clock::now(), ChildProcess::Clock::duration::zero());
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(remaining);
        timeout.tv_sec = static_cast<time_t>(seconds.count());
        timeout.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(remaining - seconds).count());
        timeoutPointer = &timeout;
    }
    if (::ppoll(fds.data(), count, timeoutPointer, nullptr) <= 0) return;

    for (nfds_t i = 0; i < exitIndex; ++i)
        if (fds[i].revents) readOnce(state, streamOf[i]);
    if (exitIndex < count && fds[exitIndex].revents) state.exitObserved = true;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::launch(const std::string& executablePath,
                                                   const std::vector<std::string>& arguments,
                                                   PlatformError& launchError,
                                                   std::size_t keptBytesPerStream) {
    // Everything that allocates comes first: once the child runs, nothing
    // may throw before its owner exists.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executablePath.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    auto child = std::make_unique<ChildProcess>(std::make_unique<State>());
    State& owned = *child->state_;
    owned.keptBytes = keptBytesPerStream;

    std::array<int, 2> output{-1, -1}, error{-1, -1};
    int rc = makePipe(output);
    if (!rc) rc = makePipe(error);
    if (!rc) rc = spawn(owned.pid, executablePath, argv, output[1], error[1]);
    closeFd(output[1]);
    closeFd(error[1]);
    owned.readFd = {output[0], error[0]};
    if (rc) {
        launchError = posixError(rc);
        return nullptr;
    }
    owned.exitFd = openPidFd(owned.pid);
    if (owned.exitFd < 0) {
        if (int failure = startExitWatcher(owned)) {
            child.reset();
            launchError = posixError(failure);
            return nullptr;
        }
    }
    return child;
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

ChildProcess::~ChildProcess() {
    if (state_->pid > 0 && !state_->reaped) {
        ::kill(-state_->pid, SIGKILL);
        reapChild(*state_);
    }
    closeFd(state_->readFd[0]);
    closeFd(state_->readFd[1]);
}

bool ChildProcess::waitForExit(Clock::time_point deadline) {
    while (!state_->reaped && !state_->exitObserved) {
        if (Clock::now() >= deadline || overflowed(*state_)) return false;
        pump(*state_, deadline, OnExit::observe);
    }
    return true;
}

void ChildProcess::collectOutput(Clock::time_point deadline) {
    while ((state_->readFd[0] >= 0 || state_->readFd[1] >= 0) && Clock::now() < deadline)
        pump(*state_, deadline, OnExit::ignore);
}

void ChildProcess::endGroup(Clock::duration grace) {
    if (state_->reaped) return;
    // The unreaped tool keeps its group id from being reused, so the group
    // signalled is always the tool's own.
    ::kill(-state_->pid, SIGTERM);
    const auto deadline = Clock::now() + grace;
    while (!state_->exitObserved && Clock::now() < deadline)
        pump(*state_, deadline, OnExit::observe);
    ::kill(-state_->pid, SIGKILL);
    reapChild(*state_);
}

void ChildProcess::reap() {
    if (!state_->reaped) reapChild(*state_);
}

bool ChildProcess::reachedEnd(Stream stream) const {
    return state_->atEnd[static_cast<std::size_t>(stream)];
}

std::vector<std::uint8_t> ChildProcess::takeBytes(Stream stream) {
    auto index = static_cast<std::size_t>(stream);
    closeFd(state_->readFd[index]);
    return std::move(state_->bytes[index]);
}

bool ChildProcess::truncated(Stream stream) const {
    return state_->truncated[static_cast<std::size_t>(stream)];
}

int ChildProcess::terminationStatus() const {
    return state_->status;
}

bool ChildProcess::endedBySignal() const {
    return state_->signaled;
}

}  // namespace tarnwick::platform
