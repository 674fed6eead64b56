// Starting a tool, reading its streams and ending it, the same on every
// system; how a wait learns of output and of the exit is each system's own.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/ChildProcessState.h"

extern char** environ;

namespace tarnwick::platform {

namespace child {

constexpr std::size_t kReadChunk = 64 * 1024;  // one default pipe buffer

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int aboveStandardStreams(int fd) {
    if (fd > 2) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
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
    // End of file; a failed read ends the stream the same way (and closing it
    // drops it from whatever the wait watches).
    state.atEnd[stream] = true;
    closeFd(state.readFd[stream]);
}

}  // namespace child

namespace {

using child::closeFd;
using child::OnExit;

int spawn(pid_t& pid, const std::string& path, const std::vector<char*>& argv, int outputEnd,
          int errorEnd) {
    posix_spawn_file_actions_t actions;
    if (int rc = ::posix_spawn_file_actions_init(&actions)) return rc;
    posix_spawnattr_t attributes;
    if (int rc = ::posix_spawnattr_init(&attributes)) {
        ::posix_spawn_file_actions_destroy(&actions);
        return rc;
    }
    auto flags =
        static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    int rc = child::addSpawnSettings(actions, flags);
    if (!rc) rc = ::posix_spawn_file_actions_adddup2(&actions, outputEnd, STDOUT_FILENO);
    if (!rc) rc = ::posix_spawn_file_actions_adddup2(&actions, errorEnd, STDERR_FILENO);
    // Ignored signals and a blocked mask would otherwise pass to the tool and
    // could make it deaf to the time limit's SIGTERM.
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    if (!rc) rc = ::posix_spawnattr_setsigmask(&attributes, &none);
    if (!rc) rc = ::posix_spawnattr_setsigdefault(&attributes, &all);
    // A group of its own, so the end of a time limit reaches the processes the tool started.
    if (!rc) rc = ::posix_spawnattr_setpgroup(&attributes, 0);
    if (!rc) rc = ::posix_spawnattr_setflags(&attributes, flags);
    // posix_spawn shares the caller's memory until exec instead of copying
    // its page tables, so a large caller spawns as fast as a small one.
    if (!rc) rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return rc;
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
    child::exitNoticed(state);
}

bool overflowed(const ChildProcess::State& state) {
    return state.truncated[0] || state.truncated[1];
}

// One wait, bounded by `deadline`, then one read from each ready stream.
void pump(ChildProcess::State& state, ChildProcess::Clock::time_point deadline, OnExit onExit) {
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
    child::waitOnce(state, timeoutPointer, onExit);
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
    int rc = child::makePipe(output);
    if (!rc) rc = child::makePipe(error);
    owned.readFd = {output[0], error[0]};
    if (!rc) rc = child::prepareWait(owned);
    if (!rc) rc = spawn(owned.pid, executablePath, argv, output[1], error[1]);
    closeFd(output[1]);
    closeFd(error[1]);
    if (rc) {
        owned.pid = -1;
        launchError = posixError(rc);
        return nullptr;
    }
    if (int failure = child::watchExit(owned)) {
        child.reset();
        launchError = posixError(failure);
        return nullptr;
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
    child::releaseWait(*state_);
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
