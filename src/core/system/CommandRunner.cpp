#include "core/system/CommandRunner.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "core/system/StateChangingRuns.h"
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

// The length of the UTF-8 sequence that `lead` starts (1 for anything else).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// A cut stream may end inside a character: that partial character is dropped.
std::string textOf(const std::vector<std::uint8_t>& bytes, bool truncated) {
    std::string text(bytes.begin(), bytes.end());
    if (truncated) {
        std::size_t start = text.size();
        while (start > 0 && text.size() - start < 3 &&
               (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0) {
            const std::size_t lead = start - 1;
            if (text.size() - lead < sequenceLength(static_cast<unsigned char>(text[lead])))
                text.resize(lead);
        }
    }
    if (!text::isValidUtf8(text)) text.clear();
    return text;
}

CommandResult runChild(ChildProcess& child, double timeoutSeconds) {
    const Clock::time_point deadline = deadlineAfter(timeoutSeconds);
    const bool exited = child.waitForExit(deadline);
    const bool overflowed = child.truncated(Stream::output) || child.truncated(Stream::error);
    if (!exited) {
        // Past the time limit or the output limit: the answer is cut either way.
        child.endGroup(kGracePeriod);
        child.collectOutput(Clock::now() + kOutputWaitAfterTimeout);
    } else {
        // What the tool wrote is already in the pipes; only a process it left
        // behind keeps a stream open. Such a stream is waited for until the
        // time limit, but at least the shorter wait and at most the longer one.
        const Clock::time_point now = Clock::now();
        child.collectOutput(std::min(now + kOutputWaitAfterExit,
                                     std::max(deadline, now + kOutputWaitAfterTimeout)));
        if (!child.reachedEnd(Stream::output) || !child.reachedEnd(Stream::error))
            child.endGroup(Clock::duration::zero());
        else
            child.reap();
    }

    // After the time limit or the output limit reading is cut off and what
    // arrived is kept. After a normal exit a stream that is still open (held
    // by a process the tool left behind) may be cut anywhere, so it counts as
    // nothing.
    const bool cutShort = !exited;
    auto take = [&](Stream stream, bool& truncated) {
        auto bytes = child.takeBytes(stream);
        truncated = child.truncated(stream);
        if (!cutShort && !child.reachedEnd(stream)) {
            bytes.clear();
            truncated = true;
        }
        return bytes;
    };
    CommandResult result;
    result.stdoutData = take(Stream::output, result.stdoutTruncated);
    result.stdout = textOf(result.stdoutData, result.stdoutTruncated);
    result.stderr = textOf(take(Stream::error, result.stderrTruncated), result.stderrTruncated);
    result.exitCode = child.terminationStatus();
    result.timedOut = !exited && !overflowed;
    result.endedBySignal = child.endedBySignal();
    return result;
}

CommandResult runTool(const std::string& executablePath, const std::vector<std::string>& arguments,
                      double timeoutSeconds, std::size_t maxOutputBytes);

}  // namespace

std::string CommandResult::combinedOutput() const {
    if (stdout.empty()) return stderr;
    if (stderr.empty()) return stdout;
    return stdout + "\n" + stderr;
}

CommandResult CommandRunner::run(const std::string& executablePath,
                                 const std::vector<std::string>& arguments, double timeoutSeconds,
                                 std::size_t maxOutputBytes) {
    if (changesMacState(executablePath, arguments)) {
        CommandResult result;
        result.stderr = "Refusing to run a tool that changes the Mac outside the gate";
        return result;
    }
    return runTool(executablePath, arguments, timeoutSeconds, maxOutputBytes);
}

CommandResult CommandRunner::runEffect(const platform::EffectPermit&,
                                       const std::string& executablePath,
                                       const std::vector<std::string>& arguments,
                                       double timeoutSeconds, std::size_t maxOutputBytes) {
    return runTool(executablePath, arguments, timeoutSeconds, maxOutputBytes);
}

namespace {

CommandResult runTool(const std::string& executablePath, const std::vector<std::string>& arguments,
                      double timeoutSeconds, std::size_t maxOutputBytes) {
    // The tool would see such a string end at its NUL: a shorter path, a
    // different name to delete.
    auto holdsNul = [](const std::string& value) { return value.find('\0') != std::string::npos; };
    if (holdsNul(executablePath) || std::any_of(arguments.begin(), arguments.end(), holdsNul)) {
        CommandResult result;
        result.stderr = "Refusing to run a tool: an argument holds a NUL byte";
        return result;
    }
    try {
        platform::PlatformError launchError;
        auto child = ChildProcess::launch(executablePath, arguments, launchError, maxOutputBytes);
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

}  // namespace
}  // namespace tarnwick
