#pragma once

// <cstdio> is included here on purpose: `stdout` and `stderr` below are the
// record's own field names, and on platforms that define them as macros every
// use must see the same expansion.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarnwick {

// The outcome of one external tool run.
struct CommandResult {
    std::int32_t exitCode =
        -1;              // exit status, or the ending signal; -1 when the tool did not start
    std::string stdout;  // UTF-8; empty when the bytes are not valid UTF-8
    std::string stderr;  // UTF-8, or the launch error's text when the tool did not start
    std::vector<std::uint8_t> stdoutData;  // raw standard-output bytes
    // The stream carried more than the run's output limit: only its first
    // bytes were kept (the text then ends at the last whole character).
    bool stdoutTruncated = false;
    bool stderrTruncated = false;

    std::string combinedOutput() const;
};

namespace CommandRunner {

// Bytes kept of each output stream unless the caller says otherwise: far more
// than any query tool prints, little enough that a runaway tool cannot
// exhaust memory.
inline constexpr std::size_t kDefaultMaxOutputBytes = 64u << 20;

// Runs `executablePath` (absolute; no search path, no shell) with `arguments`
// and a hard time limit, collecting both output streams up to
// `maxOutputBytes` each. The tool runs in a process group of its own; at the
// time limit the whole group is ended. Never throws.
CommandResult run(const std::string& executablePath, const std::vector<std::string>& arguments,
                  double timeoutSeconds, std::size_t maxOutputBytes = kDefaultMaxOutputBytes);

}  // namespace CommandRunner
}  // namespace tarnwick
