// One kqueue watches both pipes and the child's exit (EVFILT_PROC), so a wait
// wakes for whichever comes first and never blocks past its deadline.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/event.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/ChildProcessState.h"

namespace tarnwick::platform::child {

namespace {

// Without an exit event (the child ended before it could be added) the wait
// looks at the child this often.
constexpr long kExitPollNanoseconds = 5'000'000;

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

}  // namespace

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

// Every descriptor but the three the child is given is closed in it.
int addSpawnSettings(posix_spawn_file_actions_t& actions, short& flags) {
    flags = static_cast<short>(flags | POSIX_SPAWN_CLOEXEC_DEFAULT);
    return ::posix_spawn_file_actions_addinherit_np(&actions, STDIN_FILENO);
}

int prepareWait(ChildProcess::State& state) {
    // A kqueue is never inherited by a child; close-on-exec says so anyway.
    state.waitFd = ::kqueue();
    if (state.waitFd < 0 || ::fcntl(state.waitFd, F_SETFD, FD_CLOEXEC) != 0) return errno;
    for (int fd : state.readFd)
        if (!addEvent(state.waitFd, static_cast<uintptr_t>(fd), EVFILT_READ, 0, 0)) return errno;
    return 0;
}

// A child that has already ended may be refused (ESRCH) or never reported,
// so after adding the event it is asked directly once: an exit after the
// event was added is reported by the queue, one before it is seen here.
int watchExit(ChildProcess::State& state) {
    state.exitWatched = addEvent(state.waitFd, static_cast<uintptr_t>(state.pid), EVFILT_PROC,
                                 EV_ONESHOT, NOTE_EXIT);
    if (childHasEnded(state.pid)) state.exitObserved = true;
    return 0;
}

void waitOnce(ChildProcess::State& state, timespec* timeout, OnExit onExit) {
    const bool wantsExit = onExit == OnExit::observe && !state.reaped && !state.exitObserved;
    if (state.readFd[0] < 0 && state.readFd[1] < 0 && !wantsExit) return;
    timespec limit = timeout ? *timeout : timespec{};
    timespec* limitPointer = timeout ? &limit : nullptr;
    if (wantsExit && !state.exitWatched) {
        // No exit event will come: look again soon.
        if (!limitPointer || limit.tv_sec > 0 || limit.tv_nsec > kExitPollNanoseconds)
            limit = {0, kExitPollNanoseconds};
        limitPointer = &limit;
    }

    std::array<struct kevent, 3> events{};
    const int count = ::kevent(state.waitFd, nullptr, 0, events.data(),
                               static_cast<int>(events.size()), limitPointer);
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

// The queue still carries the pipes after the exit: output is read to its end.
void exitNoticed(ChildProcess::State&) {}

void releaseWait(ChildProcess::State& state) {
    closeFd(state.waitFd);
}

}  // namespace tarnwick::platform::child
