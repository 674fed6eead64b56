#pragma once

// What every system keeps of a running tool, and the few steps each system
// does its own way: the pipes' flags, the spawn's extra settings, and how a
// wait learns of output and of the child's exit.
#include <spawn.h>
#include <sys/types.h>
#include <time.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"

namespace tarnwick::platform {

struct ChildProcess::State {
    pid_t pid = -1;
    bool reaped = false;
    bool exitObserved = false;  // ended, left unreaped so its group id stays taken
    int status = -1;
    bool signaled = false;
    // What a wait blocks on: on Linux a pidfd (or an eventfd the watcher
    // thread raises on kernels without pidfds); on macOS a kqueue holding both
    // pipes and, when it could be added, the exit.
    int waitFd = -1;
    bool exitWatched = false;  // the wait reports the exit by itself
    std::thread watcher;
    std::array<int, 2> readFd{-1, -1};
    std::array<bool, 2> atEnd{false, false};
    std::array<std::vector<std::uint8_t>, 2> bytes;
    std::array<bool, 2> truncated{false, false};
    std::size_t keptBytes = SIZE_MAX;
};

namespace child {

enum class OnExit { ignore, observe };

void closeFd(int& fd);
// The child's 0-2 are set up with dup2; a pipe end that landed on one of them
// (the caller had closed its own) would be clobbered, so it moves above.
int aboveStandardStreams(int fd);
// One read from a ready stream, kept up to the stream's limit.
void readOnce(ChildProcess::State& state, std::size_t stream);

// Each system's own steps; every one returns 0 or an errno value.
// A pipe whose ends are close-on-exec and whose reading end does not block.
int makePipe(std::array<int, 2>& ends);
// Settings the system adds to every spawn; `flags` gets its extra flags.
int addSpawnSettings(posix_spawn_file_actions_t& actions, short& flags);
// Before the spawn, once both reading ends are known.
int prepareWait(ChildProcess::State& state);
// After the spawn: from now on a wait notices the child's exit.
int watchExit(ChildProcess::State& state);
// One wait for output or the exit, at most until `timeout` (none: no limit).
void waitOnce(ChildProcess::State& state, timespec* timeout, OnExit onExit);
// Once the child is reaped: what only served to notice its exit.
void exitNoticed(ChildProcess::State& state);
// When the owner goes: everything the wait held.
void releaseWait(ChildProcess::State& state);

}  // namespace child
}  // namespace tarnwick::platform
