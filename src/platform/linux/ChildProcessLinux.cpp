// A wait polls both pipes and a descriptor that becomes readable once the
// child has ended: its pidfd, or an eventfd raised by a watcher thread on
// kernels without pidfds.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

#include "platform/posix/ChildProcessState.h"

namespace tarnwick::platform::child {

namespace {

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
    state.waitFd = notify;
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

}  // namespace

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

int addSpawnSettings(posix_spawn_file_actions_t&, short&) {
    return 0;
}

int prepareWait(ChildProcess::State&) {
    return 0;
}

int watchExit(ChildProcess::State& state) {
    state.waitFd = openPidFd(state.pid);
    if (state.waitFd < 0)
        if (int failure = startExitWatcher(state)) return failure;
    state.exitWatched = true;
    return 0;
}

void waitOnce(ChildProcess::State& state, timespec* timeout, OnExit onExit) {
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
        fds[count++] = {state.waitFd, POLLIN, 0};
    if (count == 0 || ::ppoll(fds.data(), count, timeout, nullptr) <= 0) return;

    for (nfds_t i = 0; i < exitIndex; ++i)
        if (fds[i].revents) readOnce(state, streamOf[i]);
    if (exitIndex < count && fds[exitIndex].revents) state.exitObserved = true;
}

void exitNoticed(ChildProcess::State& state) {
    if (state.watcher.joinable()) state.watcher.join();
    closeFd(state.waitFd);
}

void releaseWait(ChildProcess::State& state) {
    exitNoticed(state);
}

}  // namespace tarnwick::platform::child
