// One kqueue watches both pipes and the child's exit (EVFILT_PROC), so a wait
// wakes for whichever comes first and never blocks past its deadline.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/event.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ChildProcess.h"

extern char** environ;

namespace tarnwick::platform {

struct ChildProcess::State {
    pid_t pid = -1;
    bool reaped = false;
    bool exitObserved = false;  // ended, left unreaped so its group id stays taken
    int status = -1;
    bool signaled = false;
    int queue = -1;  // the kqueue holding both pipes and, when it could be added, the exit
    bool exitWatched = false;
    std::array<int, 2> readFd{-1, -1};
    std::array<bool, 2> atEnd{false, false};
    std::array<std::vector<std::uint8_t>, 2> bytes;
    std::array<bool, 2> truncated{false, false};
    std::size_t keptBytes = SIZE_MAX;
};

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// Without an exit event (the child ended before it could be added) the wait
// looks at the child this often.
constexpr long kExitPollNanoseconds = 5'000'000;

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

// The system has no pipe2: both ends are made close-on-exec right away, and
// every spawn of ours starts with POSIX_SPAWN_CLOEXEC_DEFAULT, so no tool of
// ours inherits another run's pipe. Only our reading end is non-blocking.
int makePipe(std::array<int, 2>& ends) {
    int raw[2];
    if (::pipe(raw) != 0) return errno;
    ends = {aboveStandardStreams(raw[0]), aboveStandardStreams(raw[1])};
    if (ends[0] < 0 || ends[1] < 0 || ::fcntl(ends[0], F_SETFD, FD_CLOEXEC) != 0 ||
        ::fcntl(ends[1], F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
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
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    // Every descriptor but the three named here is closed in the child.
    int rc = ::posix_spawn_file_actions_addinherit_np(&actions, STDIN_FILENO);
    if (!rc) rc = ::posix_spawn_file_actions_adddup2(&actions, outputEnd, STDOUT_FILENO);
    if (!rc) rc = ::posix_spawn_file_actions_adddup2(&actions, errorEnd, STDERR_FILENO);
    // Ignored signals and a blocked mask would otherwise pass to the tool and
    // could make it deaf to the time limit's SIGTERM.
    if (!rc) rc = ::posix_spawnattr_setsigmask(&attributes, &none);
    if (!rc) rc = ::posix_spawnattr_setsigdefault(&attributes, &all);
    // A group of its own, so the end of a time limit reaches the processes the tool started.
    if (!rc) rc = ::posix_spawnattr_setpgroup(&attributes, 0);
    if (!rc)
        rc = ::posix_spawnattr_setflags(
            &attributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                            POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_CLOEXEC_DEFAULT));
    if (!rc) rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return rc;
}

bool addEvent(int queue, uintptr_t ident, int16_t filter, uint32_t flags, uint32_t notes) {
    struct kevent change;
    EV_SET(&change, ident, filter, EV_ADD | flags, notes, 0, nullptr);
    return ::kevent(queue, &change, 1, nullptr, 0, nullptr) == 0;
}

// Whether the child has ended, without reaping it: the pid stays taken, so
// the group may still be signalled safely.
bool childHasEnded(pid_t pid) {
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 && info.si_pid == pid;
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
    // End of file; a failed read ends the stream the same way. Closing the
    // descriptor also drops its event from the queue.
    state.atEnd[stream] = true;
    closeFd(state.readFd[stream]);
}

bool overflowed(const ChildProcess::State& state) {
    return state.truncated[0] || state.truncated[1];
}

enum class OnExit { ignore, observe };

// One wait for an event, then one read from each ready stream; notes the
// child's exit when it was reported.
void pump(ChildProcess::State& state, ChildProcess::Clock::time_point deadline, OnExit onExit) {
    const bool wantsExit = onExit == OnExit::observe && !state.reaped && !state.exitObserved;
    if (state.readFd[0] < 0 && state.readFd[1] < 0 && !wantsExit) return;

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
    if (wantsExit && !state.exitWatched) {
        // No exit event will come: look again soon.
        if (!timeoutPointer || timeout.tv_sec > 0 || timeout.tv_nsec > kExitPollNanoseconds)
            timeout = {0, kExitPollNanoseconds};
        timeoutPointer = &timeout;
    }

    std::array<struct kevent, 3> events{};
    const int count = ::kevent(state.queue, nullptr, 0, events.data(),
                               static_cast<int>(events.size()), timeoutPointer);
    for (int i = 0; i < count; ++i) {
        const struct kevent& event = events[static_cast<std::size_t>(i)];
        if (event.filter == EVFILT_PROC) {
            state.exitObserved = true;
            continue;
        }
        for (std::size_t stream = 0; stream < 2; ++stream)
            if (state.readFd[stream] >= 0 &&
                event.ident == static_cast<uintptr_t>(state.readFd[stream]))
                readOnce(state, stream);
    }
    if (wantsExit && !state.exitWatched && !state.exitObserved && childHasEnded(state.pid))
        state.exitObserved = true;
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

    // A kqueue is never inherited by a child; close-on-exec says so anyway.
    owned.queue = ::kqueue();
    if (owned.queue < 0 || ::fcntl(owned.queue, F_SETFD, FD_CLOEXEC) != 0) {
        launchError = posixError(errno);
        return nullptr;
    }
    std::array<int, 2> output{-1, -1}, error{-1, -1};
    int rc = makePipe(output);
    if (!rc) rc = makePipe(error);
    owned.readFd = {output[0], error[0]};
    for (int fd : owned.readFd)
        if (!rc && !addEvent(owned.queue, static_cast<uintptr_t>(fd), EVFILT_READ, 0, 0))
            rc = errno;
    if (!rc) rc = spawn(owned.pid, executablePath, argv, output[1], error[1]);
    closeFd(output[1]);
    closeFd(error[1]);
    if (rc) {
        owned.pid = -1;
        launchError = posixError(rc);
        return nullptr;
    }
    // A child that has already ended may be refused (ESRCH) or never reported,
    // so after adding the event it is asked directly once: an exit after the
    // event was added is reported by the queue, one before it is seen here.
    owned.exitWatched = addEvent(owned.queue, static_cast<uintptr_t>(owned.pid), EVFILT_PROC,
                                 EV_ONESHOT, NOTE_EXIT);
    if (childHasEnded(owned.pid)) owned.exitObserved = true;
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
    closeFd(state_->queue);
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
