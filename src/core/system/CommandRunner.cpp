#include "core/system/CommandRunner.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "core/text/Utf8.h"
#include "platform/ChildProcess.h"

namespace tarnwick {
namespace {

using platform::ChildProcess;
using Clock = ChildProcess::Clock;
using Stream = ChildProcess::Stream;

constexpr auto kGracePeriod = std::chrono::milliseconds(150);
constexpr auto kOutputWaitAfterExit = std::chrono::milliseconds(2000);
constexpr auto kOutputWaitAfterTimeout = std::chrono::milliseconds(250);
// Far enough to mean "no limit" while the deadline stays representable.
constexpr double kLongestLimitSeconds = 1e9;

Clock::time_point deadlineAfter(double seconds) {
    if (!(seconds > 0)) return Clock::now();
    std::chrono::duration<double> limit(std::min(seconds, kLongestLimitSeconds));
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
}

std::string textOf(const std::vector<std::uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    if (!text::isValidUtf8(text)) text.clear();
    return text;
}

CommandResult runChild(ChildProcess& child, double timeoutSeconds) {
    const bool timedOut = !child.waitForExit(deadlineAfter(timeoutSeconds));
    if (timedOut) {
        child.send(ChildProcess::Signal::terminate);
        if (!child.waitForExit(Clock::now() + kGracePeriod)) {
            child.send(ChildProcess::Signal::kill);
            child.waitForExit(Clock::time_point::max());
        }
        child.collectOutput(Clock::now() + kOutputWaitAfterTimeout);
    } else {
        child.collectOutput(Clock::now() + kOutputWaitAfterExit);
    }

    // After a time-out reading is cut off and what arrived is kept. After a
    // normal exit a stream that is still open (held by a process the tool
    // left behind) may be cut anywhere, so it counts as nothing.
    auto take = [&](Stream stream) {
        const bool complete = timedOut || child.reachedEnd(stream);
        auto bytes = child.takeBytes(stream);
        if (!complete) bytes.clear();
        return bytes;
    };
    CommandResult result;
    result.stdoutData = take(Stream::output);
    result.stdout = textOf(result.stdoutData);
    result.stderr = textOf(take(Stream::error));
    result.exitCode = child.terminationStatus();
    return result;
}

}  // namespace

std::string CommandResult::combinedOutput() const {
    if (stdout.empty()) return stderr;
    if (stderr.empty()) return stdout;
    return stdout + "\n" + stderr;
}

CommandResult CommandRunner::run(const std::string& executablePath,
                                 const std::vector<std::string>& arguments, double timeoutSeconds) {
    try {
        platform::PlatformError launchError;
        auto child = ChildProcess::launch(executablePath, arguments, launchError);
        if (!child) {
            CommandResult result;
            result.exitCode = -1;
            result.stderr = launchError.description;
            return result;
        }
        return runChild(*child, timeoutSeconds);
    } catch (const std::exception& error) {
        // Only memory exhaustion gets here; the child is already ended and reaped.
        CommandResult result;
        result.exitCode = -1;
        result.stderr = error.what();
        return result;
    }
}

}  // namespace tarnwick
