#pragma once

// <cstdio> is included here on purpose: `stdout` and `stderr` below are the
// record's own field names, and on platforms that define them as macros every
// use must see the same expansion.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/EffectPermit.h"

namespace tarnwick {

// The outcome of one external tool run.
struct CommandResult {
    std::int32_t exitCode =
        -1;              // exit status, or the ending signal; -1 when the tool did not start
    std::string stdout;  // UTF-8; empty when the bytes are not valid UTF-8
    std::string stderr;  // UTF-8, or the launch error's text when the tool did not start
    std::vector<std::uint8_t> stdoutData;  // raw standard-output bytes
    // The stream is not whole: it carried more than the run's output limit
    // (only its first bytes are kept, the text ending at the last whole
    // character), or a process the tool left behind still held it open after
    // the tool had ended (nothing is kept).
    bool stdoutTruncated = false;
    bool stderrTruncated = false;
    // Ended at its time limit; what it printed before is kept.
    bool timedOut = false;
    // A signal ended the tool (its number is `exitCode`): at the time limit, at
    // the output limit, or one it brought on itself.
    bool endedBySignal = false;

    // The tool ran to its own end and both streams are whole. Only such an
    // answer may decide a removal: any other may lack lines or end in a cut one.
    bool isWholeAnswer() const {
        return exitCode >= 0 && !timedOut && !endedBySignal && !stdoutTruncated && !stderrTruncated;
    }
    std::string combinedOutput() const;
};

namespace CommandRunner {

// Bytes kept of each output stream unless the caller says otherwise: far more
// than any query tool prints, little enough that a runaway tool cannot
// exhaust memory.
inline constexpr std::size_t kDefaultMaxOutputBytes = 64u << 20;

// Runs `executablePath` (absolute; no search path, no shell) with `arguments`
// and a hard time limit, collecting both output streams up to
// `maxOutputBytes` each. The tool runs in a process group of its own, which
// is ended when the time limit passes, when a stream goes past its limit, or
// when processes the tool left behind still hold its output after it ended.
// Returns within about `timeoutSeconds` + 0.4 s. Never throws. A run of the
// Mac's tools that changes the Mac (StateChangingRuns.h) is refused here
// (`-1`, the reason in `stderr`): such runs go through the gate.
CommandResult run(const std::string& executablePath, const std::vector<std::string>& arguments,
                  double timeoutSeconds, std::size_t maxOutputBytes = kDefaultMaxOutputBytes);

// The same for a run that changes the Mac, once the gate has checked it.
CommandResult runEffect(const platform::EffectPermit& permit, const std::string& executablePath,
                        const std::vector<std::string>& arguments, double timeoutSeconds,
                        std::size_t maxOutputBytes = kDefaultMaxOutputBytes);

}  // namespace CommandRunner
}  // namespace tarnwick
