#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/PlatformError.h"

namespace tarnwick::platform {

// One external tool started directly (no shell, no search path) in a process
// group of its own, with its standard input inherited and its standard output
// and error each captured through a pipe. One thread drives it; output is
// drained inside every wait, and no wait blocks past its deadline except the
// one for a killed child.
class ChildProcess {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Stream { output = 0, error = 1 };

    // Starts `executablePath` as given, with `arguments` after argv[0] (the
    // path itself), the caller's environment, an empty signal mask and default
    // signal dispositions. Of each stream at most `keptBytesPerStream` bytes
    // are kept; the rest is read and dropped so the tool never blocks on a
    // full pipe. Returns nullptr and fills `launchError` when the tool cannot
    // start.
    static std::unique_ptr<ChildProcess> launch(const std::string& executablePath,
                                                const std::vector<std::string>& arguments,
                                                PlatformError& launchError,
                                                std::size_t keptBytesPerStream = SIZE_MAX);

    // A child still running is killed and reaped; nothing outlives the object.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Drains output until the child has ended, `deadline` has passed or a
    // stream has carried more than its kept bytes; true when the child ended.
    // An ended child stays unreaped, so its group id cannot be reused while
    // processes it left behind may still be signalled.
    bool waitForExit(Clock::time_point deadline);
    // Drains output until both streams reached their end or `deadline` passed.
    void collectOutput(Clock::time_point deadline);
    // Asks the tool's whole process group to terminate, waits up to `grace`
    // for the tool to end, then kills what is left of the group (the tool,
    // and any process it started that stayed in its group) and reaps the
    // tool. Nothing is sent once the tool has been reaped.
    void endGroup(Clock::duration grace);
    // Reaps a child that waitForExit saw end.
    void reap();

    bool reachedEnd(Stream stream) const;
    // Whether `stream` carried more than the kept bytes.
    bool truncated(Stream stream) const;
    // The bytes read so far from `stream`; reading it stops.
    std::vector<std::uint8_t> takeBytes(Stream stream);
    // The exit status, or the number of the signal that ended the child; -1
    // while it has not been reaped or when its status could not be learned.
    int terminationStatus() const;
    // Whether a signal ended the child (terminationStatus is then its number).
    bool endedBySignal() const;

    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);

  private:
    std::unique_ptr<State> state_;
};

}  // namespace tarnwick::platform
