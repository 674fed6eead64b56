#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/PlatformError.h"

namespace tarnwick::platform {

// One external tool started directly (no shell, no search path) with its
// standard input inherited and its standard output and error each captured
// through a pipe. One thread drives it; output is drained inside every wait,
// and no wait blocks past its deadline except the one for a killed child.
class ChildProcess {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Stream { output = 0, error = 1 };
    enum class Signal { terminate, kill };

    // Starts `executablePath` as given, with `arguments` after argv[0] (the
    // path itself), the caller's environment, an empty signal mask and default
    // signal dispositions. Returns nullptr and fills `launchError` when the
    // tool cannot start.
    static std::unique_ptr<ChildProcess> launch(const std::string& executablePath,
                                                const std::vector<std::string>& arguments,
                                                PlatformError& launchError);

    // A child still running is killed and reaped; nothing outlives the object.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Drains output until the child has ended and been reaped; false when
    // `deadline` came first.
    bool waitForExit(Clock::time_point deadline);
    // Drains output until both streams reached their end or `deadline` passed.
    void collectOutput(Clock::time_point deadline);
    // Ignored once the child has been reaped.
    void send(Signal signal);

    bool reachedEnd(Stream stream) const;
    // The bytes read so far from `stream`; reading it stops.
    std::vector<std::uint8_t> takeBytes(Stream stream);
    // The exit status, or the number of the signal that ended the child; -1
    // while it has not been reaped or when its status could not be learned.
    int terminationStatus() const;

    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);

  private:
    std::unique_ptr<State> state_;
};

}  // namespace tarnwick::platform
