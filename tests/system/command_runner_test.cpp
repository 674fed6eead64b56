/*
 * Checks CommandRunner::run end to end by launching real tools, mostly through /bin/sh -c via
 * runScript, and reading the CommandResult. It covers the exit status or ending signal, the raw
 * bytes and UTF-8 text of both streams, how a launch failure is reported, and how a time limit
 * escalates from SIGTERM to SIGKILL. CommandResult::combinedOutput and text::isValidUtf8 are also
 * checked directly. Several tests look inside the started tool through /proc: its command line,
 * standard input, signal state and open descriptors. Some run their checks in a child process, as
 * an unprivileged user or without pidfds, and collect failures as text that the test then expects
 * to be empty.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcessTest.h"
#include "TempDir.h"
#include "core/system/CommandRunner.h"
#include "core/text/Utf8.h"

namespace tarnwick {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Raw byte view of a string, for comparing against stdoutData.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The default limit of 10 s is far above what these scripts need, so only tests that pass a
// shorter one reach it.
CommandResult runScript(const std::string& script, double timeoutSeconds = 10) {
    return CommandRunner::run("/bin/sh", {"-c", script}, timeoutSeconds);
}

// Seconds that `body` took.
template <typename Body>
double secondsTaken(Body&& body) {
    // steady_clock is monotonic, so a change of the wall clock during a run cannot skew the timing
    // bounds.
    auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Cleanup for a process id that a script printed. Empty text does nothing, while text that is not
// a number makes std::stol throw.
void killProcess(const std::string& pidText) {
    if (!pidText.empty()) ::kill(static_cast<pid_t>(std::stol(pidText)), SIGKILL);
}

// The first line of `text`, without its line feed.
std::string firstLine(const std::string& text) {
    // find gives npos when there is no line feed, and substr(0, npos) then returns the whole text.
    return text.substr(0, text.find('\n'));
}

TEST(CommandResultTest, CombinedOutputJoinsTheNonEmptyStreams) {
    struct Case {
        std::string out, err, combined;
    };
    // The last row shows that a line feed is added between the two streams even when standard
    // output already ends with one: out\n and err\n give out\n\nerr\n.
    for (const auto& c : std::vector<Case>{{"", "", ""},
                                           {"out\n", "", "out\n"},
                                           {"", "err\n", "err\n"},
                                           {"out", "err", "out\nerr"},
                                           {"out\n", "err\n", "out\n\nerr\n"}}) {
        CommandResult result;
        result.stdout = c.out;
        result.stderr = c.err;
        EXPECT_EQ(result.combinedOutput(), c.combined)
            << "stdout '" << c.out << "' stderr '" << c.err << "'";
    }
    // The same rule holds for a result filled by a real run.
    auto both = runScript("printf out; printf err >&2");
    EXPECT_EQ(both.combinedOutput(), "out\nerr");
}

TEST(Utf8Test, AcceptsWellFormedTextOnly) {
    struct Case {
        std::string bytes;
        bool valid;
        const char* what;
    };
    // Each row pairs a byte string with whether it must pass, and what names the rule it probes.
    // The embedded NUL needs the explicit length of 3 to survive in a std::string.
    for (const auto& c : std::vector<Case>{
             {"", true, "empty"},
             {std::string("a\0b", 3), true, "NUL is a character"},
             {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, "two, three and four bytes"},
             {"\xEF\xBB\xBFtext", true, "byte order mark"},
             {"\xED\x9F\xBF \xEE\x80\x80 \xF4\x8F\xBF\xBF", true,
              "around the surrogates, U+10FFFF"},
             {"\xFF\xFE", false, "bytes never used"},
             {"\x80", false, "lone continuation"},
             {"\xC3", false, "truncated at the end"},
             {"\xE2\x82z", false, "truncated by an ASCII byte"},
             {"\xC0\xAF", false, "overlong two bytes"},
             {"\xE0\x80\xAF", false, "overlong three bytes"},
             {"\xF0\x80\x80\xAF", false, "overlong four bytes"},
             {"\xED\xA0\x80", false, "surrogate"},
             {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
             {"\xF5\x80\x80\x80", false, "lead byte beyond F4"},
         }) {
        EXPECT_EQ(text::isValidUtf8(c.bytes), c.valid) << c.what;
    }
}

TEST(CommandRunnerTest, ReportsTheExitStatusOrTheEndingSignal) {
    struct Case {
        std::string script;
        int exitCode;
    };
    // exitCode holds the exit status for a normal exit and the signal number when the tool died of
    // a signal. $$ is the shell's own pid, so kill ends the tool itself.
    for (const auto& c : std::vector<Case>{{"exit 0", 0},
                                           {"exit 3", 3},
                                           {"exit 255", 255},
                                           {"kill -s USR1 $$", SIGUSR1},
                                           {"kill -s KILL $$", SIGKILL}}) {
        EXPECT_EQ(runScript(c.script).exitCode, c.exitCode) << c.script;
    }
}

TEST(CommandRunnerTest, DrainsLargeOutputOfBothStreamsWhileTheToolRuns) {
    TempDir dir;
    std::string megabyte;
    // Appends decimal counters, one per line, until the text reaches 1 MiB, then trims it to
    // exactly 1048576 bytes, so any dropped or reordered chunk changes the content.
    for (int i = 0; megabyte.size() < 1024 * 1024; ++i) megabyte += std::to_string(i) + "\n";
    megabyte.resize(1024 * 1024);
    const std::string file = dir.writeFile("megabyte", megabyte);

    struct Case {
        std::string script;
        bool toOutput, toError;
    };
    // The error stream written first would stall a runner that reads the
    // output stream to its end before the other.
    for (const auto& c :
         std::vector<Case>{{"cat '" + file + "'", true, false},
                           {"cat '" + file + "' >&2; cat '" + file + "'", true, true}}) {
        // 1 MiB per stream is far more than a pipe holds, so the run finishes only if both pipes
        // are read while the tool is still writing.
        auto result = runScript(c.script);
        EXPECT_EQ(result.exitCode, 0) << c.script;
        // Checks both the raw bytes and the decoded text of standard output; the counter text is
        // valid UTF-8, so both hold the whole file.
        EXPECT_EQ(result.stdoutData, c.toOutput ? bytesOf(megabyte) : Bytes{}) << c.script;
        EXPECT_TRUE(result.stdout == (c.toOutput ? megabyte : "")) << c.script;
        EXPECT_TRUE(result.stderr == (c.toError ? megabyte : "")) << c.script;
    }
}

TEST(CommandRunnerTest, PassesEveryArgumentLiterallyWithoutAShell) {
    // Quotes, command substitution, globs, separators, a backslash, an empty argument, a line feed
    // and non-ASCII bytes. A shell would alter any of these, so each must reach printf unchanged.
    const std::vector<std::string> arguments = {
        "two words",   "'single'", "\"double\"", "$(echo injected)",  "`id`", "*", "a;b|c&d",
        "back\\slash", "",         "line\nfeed", "gr\xC3\xBC\xC3\x9F"};
    // printf reuses its format for every remaining argument, so each argument comes back followed
    // by <\n, and the empty argument comes back as a bare <\n.
    std::vector<std::string> argv = {"%s<\n"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto result = CommandRunner::run("/usr/bin/printf", argv, 10);
    std::string expected;
    for (const auto& argument : arguments) expected += argument + "<\n";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdout, expected);
}

// argv[0] is the path itself, and nothing is added or dropped.
TEST(CommandRunnerTest, TheToolSeesItsPathAsArgumentZero) {
    TARNWICK_REQUIRE(testing::procFilesUnavailable());
    auto commandLine = CommandRunner::run("/bin/cat", {"/proc/self/cmdline"}, 10);
    // cat prints its own NUL-separated command line. The 28 bytes are /bin/cat (8), a NUL,
    // /proc/self/cmdline (18) and a NUL, and the explicit length keeps the NULs in the string.
    EXPECT_EQ(commandLine.stdoutData, bytesOf(std::string("/bin/cat\0/proc/self/cmdline\0", 28)));
}

TEST(CommandRunnerTest, TheToolInheritsStandardInput) {
    TARNWICK_REQUIRE(testing::procFilesUnavailable());
    char own[4096] = {};
    // readlink does not add a terminating NUL; the zeroed buffer and the size minus one supply it.
    ASSERT_GT(::readlink("/proc/self/fd/0", own, sizeof own - 1), 0);
    auto result = CommandRunner::run("/bin/readlink", {"/proc/self/fd/0"}, 10);
    // The tool's descriptor 0 must point where the test's own does; readlink appends a line feed.
    EXPECT_EQ(result.stdout, std::string(own) + "\n");
}

TEST(CommandRunnerTest, InvalidUtf8LeavesTheTextEmptyButKeepsTheBytes) {
    // printf's octal escapes put bytes that are not valid UTF-8 on both streams, and exit 4 shows
    // that the status survives the failed decoding.
    auto result = runScript("printf 'ab\\377\\376cd'; printf 'e\\300\\257' >&2; exit 4");
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.stdout, "");
    // The bytes are kept exactly, 0xFF and 0xFE included, although the text is empty.
    EXPECT_EQ(result.stdoutData, (Bytes{'a', 'b', 0xFF, 0xFE, 'c', 'd'}));
    EXPECT_EQ(result.stderr, "");
}

// The checks run as an unprivileged user when the machine can drop to one:
// root may execute what others may not.
TEST(CommandRunnerTest, AToolThatCannotStartReportsMinusOneAndTheLaunchError) {
    TempDir dir;
    // Written without a chmod, unlike garbage, which gets mode 0755 but starts with bytes that are
    // not a #! line.
    const std::string plainFile = dir.writeFile("not-executable", "#!/bin/sh\necho ran\n");
    const std::string garbage = dir.writeFile("garbage", std::string("\x01\x02\x03\x04junk", 8));
    ::chmod(garbage.c_str(), 0755);
    const std::string folder = dir.makeDir("folder");

    // Collects every failure as text, so the same check can run in this process or in the child
    // started by runAsUnprivilegedUser and report back.
    auto check = [&]() -> std::string {
        std::ostringstream failures;
        // The paths are a missing file, the bare name sh, the file left without a mode change, the
        // executable of junk bytes and a folder. The bare name is expected to fail like the rest,
        // so run is not expected to search PATH.
        for (const std::string& path :
             {dir / "missing", std::string("sh"), plainFile, garbage, folder}) {
            CommandResult result;
            double seconds = secondsTaken([&] {
                result = CommandRunner::run(path, {"-c", "echo ran"}, 10);
            });
            // A launch failure must give exitCode -1, a message on standard error, and no output
            // bytes or text. It must also return within 5 s rather than wait out the 10 s limit.
            if (result.exitCode != -1 || result.stderr.empty() || !result.stdout.empty() ||
                !result.stdoutData.empty() || seconds > 5)
                failures << path << ": exit " << result.exitCode << ", stderr '" << result.stderr
                         << "', stdout '" << result.stdout << "', " << seconds << " s\n";
        }
        return failures.str();
    };
    // When testing::unprivilegedUserUnavailable() is true, the check runs here directly; otherwise
    // it runs under testing::runAsUnprivilegedUser and its outcome is checked.
    if (testing::unprivilegedUserUnavailable()) {
        EXPECT_EQ(check(), "");
    } else {
        auto outcome = testing::runAsUnprivilegedUser(check);
        EXPECT_TRUE(outcome.passed) << outcome.message;
    }
}

TEST(CommandRunnerTest, AToolPastItsLimitIsEndedAndKeepsWhatItPrinted) {
    struct Case {
        std::string script;
        int exitCode;
    };
    // exec makes sleep the tool itself. In the second script the ignored SIGTERM carries across
    // exec into sleep, so only SIGKILL ends it.
    for (const auto& c : std::vector<Case>{{"echo before; exec sleep 30", SIGTERM},
                                           {"trap '' TERM; echo before; exec sleep 30", SIGKILL}}) {
        CommandResult result;
        double seconds = secondsTaken([&] { result = runScript(c.script, 0.5); });
        EXPECT_EQ(result.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(result.stdout, "before\n") << c.script;
        // At least the 0.5 s limit must pass before the tool is ended.
        EXPECT_GE(seconds, 0.5) << c.script;
        EXPECT_LT(seconds, 10) << c.script;  // long before the sleep would have ended
    }
}

// SIGTERM first, then SIGKILL once a short grace (0.15 s) has passed. The
// lower bound shows the grace was given; the upper one, generous for a loaded
// machine, breaks for a grace of a second or more.
TEST(CommandRunnerTest, AToolIgnoringTerminationIsKilledAfterTheShortGrace) {
    // With a limit of 0.4 s, the run must take at least 0.55 s (limit plus grace) and less than
    // 1.4 s.
    constexpr double limit = 0.4;
    CommandResult result;
    const double seconds = secondsTaken(
        [&] { result = runScript("trap '' TERM; echo before; exec sleep 30", limit); });
    EXPECT_EQ(result.exitCode, SIGKILL);
    EXPECT_EQ(result.stdout, "before\n");
    EXPECT_GE(seconds, limit + 0.15);
    EXPECT_LT(seconds, limit + 1.0);
}

TEST(CommandRunnerTest, TheToolStartsWithNoBlockedOrIgnoredSignals) {
    TARNWICK_REQUIRE(testing::procFilesUnavailable());
    // Before the run, this thread ignores SIGTERM and blocks SIGUSR1. A new process inherits both,
    // so the tool starts clean only if the runner resets them.
    struct sigaction ignore {
    }, previousAction{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previousAction), 0);
    sigset_t blocked, previousMask;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);

    auto result = CommandRunner::run("/bin/cat", {"/proc/self/status"}, 10);

    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGTERM, &previousAction, nullptr);
    // Signals 1 to 31; the C library keeps its own real-time signals to itself.
    auto standardSignals = [&](const std::string& field) {
        // Finds the field's line in the tool's /proc/self/status and parses up to 16 hex digits
        // after it; the offset skips the leading line feed, the name, the colon and the tab.
        auto at = result.stdout.find("\n" + field + ":\t");
        // A missing field returns all bits set, which fails both expectations and prints the
        // status.
        if (at == std::string::npos) return ~0ull;
        // 0x7FFFFFFF keeps bits 0 to 30, that is, signals 1 to 31.
        return std::stoull(result.stdout.substr(at + field.size() + 3, 16), nullptr, 16) &
               0x7FFFFFFFull;
    };
    EXPECT_EQ(standardSignals("SigBlk"), 0u) << result.stdout;
    EXPECT_EQ(standardSignals("SigIgn"), 0u) << result.stdout;
}

// A background process the tool leaves behind keeps the pipes open; the call
// still returns after its bounded wait for output.
TEST(CommandRunnerTest, AProcessLeftHoldingThePipesDoesNotHoldTheCall) {
    // Normal exit: the held stream may be cut anywhere and counts as nothing;
    // the stream that reached its end is complete.
    CommandResult exited;
    // Only sleep's standard error goes to /dev/null, so sleep keeps the standard output pipe open
    // while standard error reaches its end after the printed pid.
    double seconds = secondsTaken(
        [&] { exited = runScript("sleep 30 2>/dev/null & echo $! >&2; echo out; exit 5"); });
    // The process left behind was ended with the tool's group.
    const pid_t leftBehind = std::stoi(firstLine(exited.stderr));
    // The wait gives the ended process time to be reaped, so isRunningProcess does not still see
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(testing::isRunningProcess(leftBehind)) << leftBehind;
    // Kills it anyway in case it survived, so a failure does not leave it running.
    killProcess(firstLine(exited.stderr));
    EXPECT_EQ(exited.exitCode, 5);
    // out was written, yet the held standard output comes back empty and marked truncated, while
    // exit status 5 is still reported.
    EXPECT_EQ(exited.stdout, "");
    EXPECT_TRUE(exited.stdoutTruncated);
    EXPECT_FALSE(exited.isWholeAnswer());
    EXPECT_FALSE(exited.stderr.empty());
    EXPECT_GE(seconds, 1.9);  // it did wait for the output
    EXPECT_LT(seconds, 20);   // long before the left-behind sleep ends

    // Time-out: reading is cut off and what arrived before is kept.
    CommandResult ended;
    seconds = secondsTaken(
        [&] { ended = runScript("sleep 30 & echo $! >&2; echo before; exec sleep 30", 0.5); });
    killProcess(firstLine(ended.stderr));
    EXPECT_EQ(ended.exitCode, SIGTERM);
    EXPECT_EQ(ended.stdout, "before\n");
    EXPECT_LT(seconds, 20);
}

// Pipe ends of one run must not leak into a tool that another thread starts
// meanwhile: such a tool would hold them open and stall the first run.
TEST(CommandRunnerTest, ConcurrentRunsDoNotLeakPipesIntoEachOther) {
    TARNWICK_REQUIRE(testing::procFilesUnavailable());
    // Counts descriptors above 2 that a fresh tool holds open on pipes, from ls -l of its own
    // /proc/self/fd; 0 to 2 are its standard streams.
    auto foreignPipes = [] {
        auto listing = CommandRunner::run("/bin/ls", {"-l", "/proc/self/fd"}, 10);
        int count = 0;
        std::istringstream lines(listing.stdout);
        for (std::string line; std::getline(lines, line);) {
            auto arrow = line.find(" -> pipe:");
            if (arrow == std::string::npos) continue;
            // The descriptor number is the word before the arrow. rfind searches back from just
            // before the arrow, so in "... 5 -> pipe:[N]" the text between that space and the
            // arrow is 5.
            auto number = line.rfind(' ', arrow - 1);
            if (std::stoi(line.substr(number + 1, arrow - number - 1)) > 2) ++count;
        }
        return count;
    };
    // Taken before the other thread starts, so pipe descriptors the tool inherits from the test
    // process anyway are not counted as leaks.
    const int baseline = foreignPipes();

    std::atomic<bool> stop{false};
    std::atomic<int> wrongOutputs{0};
    std::thread other([&] {
        while (!stop) {
            // Runs short tools back to back, so their pipes are open while the main thread starts
            // its listings; a wrong output would show the runs crossing.
            if (runScript("echo busy; sleep 0.005").stdout != "busy\n") ++wrongOutputs;
        }
    });
    int leaks = 0;
    // Each of the 100 listings counts as one leak when it sees more pipes than the baseline.
    for (int i = 0; i < 100; ++i) leaks += foreignPipes() > baseline;
    stop = true;
    other.join();
    EXPECT_EQ(leaks, 0);
    EXPECT_EQ(wrongOutputs, 0);
}

// Kernels without pidfds: the runner waits for the exit another way. The
// checks run in a child whose pidfd_open is refused.
TEST(CommandRunnerTest, WorksWhereTheKernelHasNoPidFds) {
    TARNWICK_REQUIRE(testing::kernelWithoutPidFdsUnavailable());
    auto outcome = testing::runWithoutPidFds([]() -> std::string {
        std::ostringstream failures;
        // Covers both ways the runner waits for the end: a normal exit with status 3 and output on
        // both streams, and a 0.3 s time-out ended by SIGTERM.
        auto exited = runScript("echo out; echo err >&2; exit 3");
        if (exited.exitCode != 3 || exited.stdout != "out\n" || exited.stderr != "err\n")
            failures << "normal run: exit " << exited.exitCode << " '" << exited.combinedOutput()
                     << "'\n";
        auto ended = runScript("echo before; exec sleep 30", 0.3);
        if (ended.exitCode != SIGTERM || ended.stdout != "before\n")
            failures << "timed-out run: exit " << ended.exitCode << " '" << ended.stdout << "'\n";
        return failures.str();
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

}  // namespace
}  // namespace tarnwick
