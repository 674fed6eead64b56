#pragma once

// <cstdio> is included here on purpose: `stdout` and `stderr` below are the
// record's own field names, and on platforms that define them as macros every
// use must see the same expansion.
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

    std::string combinedOutput() const;
};

namespace CommandRunner {

// Runs `executablePath` (absolute; no search path, no shell) with `arguments`
// and a hard time limit, collecting both output streams. Never throws.
CommandResult run(const std::string& executablePath, const std::vector<std::string>& arguments,
                  double timeoutSeconds);

}  // namespace CommandRunner
}  // namespace tarnwick
