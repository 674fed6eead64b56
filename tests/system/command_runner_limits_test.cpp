/*
 * Runs shell scripts through CommandRunner::run to check two limits: a cap on the bytes kept from
 * each stream, and a time limit. The first test passes a table of scripts through runScript with a
 * 1 MiB cap. For each script it checks what each stream kept, the truncation flags, how the run
 * ended and isWholeAnswer. The second test gives each script half a second, reads with pidsIn the
 * process ids the script printed on standard error, and checks that none of them is still running
 * afterwards.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestPlatform.h"
#include "core/system/CommandRunner.h"

namespace tarnwick {
namespace {

// Runs the script with /bin/sh -c so the table can use pipes and redirection. maxOutputBytes caps
// how much of each stream the result keeps, and defaults to the runner's own cap.
CommandResult runScript(const std::string& script, double timeoutSeconds,
                        std::size_t maxOutputBytes = CommandRunner::kDefaultMaxOutputBytes) {
    return CommandRunner::run("/bin/sh", {"-c", script}, timeoutSeconds, maxOutputBytes);
}

// A stream going past the limit ends the tool: the answer is cut already. A
// tool that had finished writing when the cut was seen may still exit by itself.
TEST(CommandRunnerLimits, KeepsAtMostTheLimitOfEachStreamAndSaysWhenItCut) {
    // 1 << 20 is 1048576 bytes, the figure the head counts in the table are built around: exactly
    // it, one byte over it, and 64000000, far past it.
    constexpr std::size_t kLimit = 1 << 20;
    enum class End { exited, stopped, either };
    struct Case {
        const char* name;
        std::string script;
        std::size_t keptOut, keptErr;
        bool cutOut, cutErr;
        End end;
        std::string textOut;  // checked when not empty
    };
    // In the first two cases the tool is ended before its second command, so the other stream
    // keeps nothing and is not cut. In the first case the write to standard error is never
    // reached.
    const Case cases[] = {
        {"64 MB on both streams", "head -c 64000000 /dev/zero; head -c 64000000 /dev/zero >&2",
         kLimit, 0, true, false, End::stopped, ""},
        {"64 MB on standard error", "head -c 64000000 /dev/zero >&2; echo never", 0, kLimit, false,
         true, End::stopped, ""},
        {"exactly the limit", "head -c 1048576 /dev/zero", kLimit, 0, false, false, End::exited,
         ""},
        {"one byte more", "head -c 1048577 /dev/zero >&2", 0, kLimit, false, true, End::either, ""},
        {"a cut inside a character", "head -c 1048575 /dev/zero | tr '\\0' a; printf '\\303\\251'",
         kLimit, 0, true, false, End::either, std::string(kLimit - 1, 'a')},
    };
    for (const Case& c : cases) {
        const CommandResult result = runScript(c.script, 60, kLimit);
        EXPECT_EQ(result.stdoutData.size(), c.keptOut) << c.name;
        EXPECT_EQ(result.stdoutTruncated, c.cutOut) << c.name;
        EXPECT_EQ(result.stderrTruncated, c.cutErr) << c.name;
        EXPECT_FALSE(result.timedOut) << c.name;
        // An end of either kind leaves the exit status unchecked, since the tool may have finished
        // writing before the cut was seen.
        if (c.end == End::exited) {
            EXPECT_EQ(result.exitCode, 0) << c.name;
            EXPECT_TRUE(result.isWholeAnswer()) << c.name;
        } else if (c.end == End::stopped) {
            // On a signal end, exitCode carries the signal number, here SIGTERM.
            EXPECT_TRUE(result.endedBySignal) << c.name;
            EXPECT_EQ(result.exitCode, SIGTERM) << c.name;
        }
        if (c.cutOut || c.cutErr) {
            EXPECT_FALSE(result.isWholeAnswer()) << c.name;
        }
        // keptErr is only checked when it is zero, as an empty standard error text; a stream kept
        // at the cap is checked only through its truncation flag.
        if (c.keptErr == 0) {
            EXPECT_TRUE(result.stderr.empty()) << c.name;
        }
        // Only the character case sets textOut. 1048575 letters plus a two-byte character make
        // 1048577 bytes; the cap keeps 1048576, so the kept bytes end on the first byte of that
        // character, and the expected text is the 1048575 letters alone, with the partial
        // character dropped.
        if (!c.textOut.empty()) {
            EXPECT_EQ(result.stdout, c.textOut) << c.name;
        }
    }
    // The default keeps ordinary output whole.
    const CommandResult ordinary = runScript("head -c 3000000 /dev/zero | tr '\\0' x", 60);
    // 3000000 bytes must pass whole under kDefaultMaxOutputBytes, so this check needs that default
    // to be at least that large.
    EXPECT_EQ(ordinary.stdout.size(), 3000000u);
    EXPECT_FALSE(ordinary.stdoutTruncated);
    EXPECT_TRUE(ordinary.isWholeAnswer());
}

// Reads one process id per non-empty line; std::stol throws on a line that is not a number, which
// fails the test.
std::vector<pid_t> pidsIn(const std::string& text) {
    std::vector<pid_t> pids;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) pids.push_back(static_cast<pid_t>(std::stol(line)));
    return pids;
}

TEST(CommandRunnerLimits, ATimeOutEndsEveryProcessTheToolStarted) {
    struct Case {
        const char* name;
        std::string script;
    };
    // Each script prints on standard error the id of every process it starts in the background ($!
    // is the last one started) and then keeps running for 30 s. The cases add a child that ignores
    // SIGTERM, a grandchild behind a second shell, and a tool whose ignored SIGTERM its child
    // inherits.
    const Case cases[] = {
        {"a background child", "sleep 30 & echo $! >&2; exec sleep 30"},
        {"a child that ignores SIGTERM",
         "(trap '' TERM; exec sleep 30) & echo $! >&2; exec sleep 30"},
        {"a grandchild", "sh -c 'sleep 30 & echo $! >&2; wait' & echo $! >&2; exec sleep 30"},
        {"a tool that ignores SIGTERM itself", "trap '' TERM; sleep 30 & echo $! >&2; wait"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const CommandResult result = runScript(c.script, 0.5);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::vector<pid_t> started = pidsIn(result.stderr);
        EXPECT_FALSE(started.empty()) << c.name;
        // Five seconds is far below the 30 s sleeps, so the run must have ended the tool soon
        // after its half-second limit.
        EXPECT_LT(seconds, 5) << c.name;
        // Orphans are reaped by their new parent; give it a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (pid_t pid : started) {
            EXPECT_FALSE(testing::isRunningProcess(pid))
                << c.name << ": process " << pid << " outlived the run";
            // Kills any survivor so that a failed case does not leave a sleep running past the
            // test.
            if (testing::isRunningProcess(pid)) ::kill(pid, SIGKILL);
        }
    }
}

}  // namespace
}  // namespace tarnwick
