// Tools that misbehave in every way the runner has to survive, run many times
// over: each call keeps its deadline, and nothing is left behind (processes,
// zombies, descriptors, memory) however the tool ended.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "TestPlatform.h"
#include "core/system/CommandRunner.h"

namespace tarnwick {
namespace {

using testing::TempDir;

// Slack for a loaded two-core machine running the sanitizer build; the runner
// itself adds at most the 0.15 s grace and a 0.25 s wait for output.
constexpr double kRunnerAllowance = 0.4;
constexpr double kSlack = 1.5;

int openDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/dev/fd")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(dir);
    }
    return count - 1;  // the listing's own
}

// What a tool ended at a limit had printed: all or, on a slow machine, part of
// its first line.
bool printedBefore(const CommandResult& r) {
    return std::string_view("partial\n").starts_with(r.stdout);
}

struct Misbehaviour {
    const char* name;
    std::string script;
    double timeoutSeconds;
    std::size_t maxOutputBytes;
    // Empty when the result is as it should be, else what is wrong with it.
    std::function<std::string(const CommandResult&)> check;
};

std::string describe(const CommandResult& r) {
    std::ostringstream out;
    out << "exit " << r.exitCode << (r.endedBySignal ? " (signal)" : "")
        << (r.timedOut ? " timed out" : "") << ", stdout " << r.stdoutData.size() << " bytes"
        << (r.stdoutTruncated ? " cut" : "") << ", stderr '" << r.stderr.substr(0, 80) << "'"
        << (r.stderrTruncated ? " cut" : "");
    return out.str();
}

std::vector<Misbehaviour> misbehaviours(const std::string& marker) {
    constexpr std::size_t kCap = 64 * 1024;
    return {
        {"never exits", "echo partial; exec sleep 60", 0.05, kCap,
         [](const CommandResult& r) {
             return r.timedOut && r.endedBySignal && r.exitCode == SIGTERM && printedBefore(r) &&
                            !r.isWholeAnswer()
                        ? ""
                        : describe(r);
         }},
        {"ignores SIGTERM", "trap '' TERM; echo partial; while :; do sleep 1; done", 0.2, kCap,
         [](const CommandResult& r) {
             // SIGTERM only when it came before the trap was set.
             return r.timedOut && (r.exitCode == SIGKILL || r.exitCode == SIGTERM) &&
                            r.endedBySignal && printedBefore(r)
                        ? ""
                        : describe(r);
         }},
        {"answers 0 to SIGTERM", "trap 'exit 0' TERM; echo partial; while :; do sleep 1; done",
         0.05, kCap,
         [](const CommandResult& r) {
             return r.timedOut && !r.isWholeAnswer() && printedBefore(r) ? "" : describe(r);
         }},
        {"a grandchild holds the pipes after the tool exits",
         "sh -c '(exec sleep " + marker + ") & exit 0'; echo answer; exit 0", 0.3, kCap,
         [](const CommandResult& r) {
             // Or, on a slow machine, not done by the time limit.
             const bool heldAfterExit =
                 r.exitCode == 0 && !r.timedOut && r.stdoutTruncated && r.stdout.empty();
             return (heldAfterExit || r.timedOut) && !r.isWholeAnswer() ? "" : describe(r);
         }},
        {"a grandchild holds the pipes while the tool hangs",
         "sh -c '(exec sleep " + marker + ") & exit 0'; echo partial; exec sleep 60", 0.05, kCap,
         [](const CommandResult& r) { return r.timedOut && printedBefore(r) ? "" : describe(r); }},
        {"floods standard output", "exec cat /dev/zero", 5, kCap,
         [](const CommandResult& r) {
             return !r.timedOut && r.endedBySignal && r.stdoutTruncated &&
                            r.stdoutData.size() == 64 * 1024 && !r.isWholeAnswer()
                        ? ""
                        : describe(r);
         }},
        {"floods standard error", "echo answer; exec cat /dev/zero >&2", 5, kCap,
         [](const CommandResult& r) {
             return !r.timedOut && r.endedBySignal && r.stderrTruncated && !r.stdoutTruncated &&
                            r.stdout == "answer\n" && !r.isWholeAnswer()
                        ? ""
                        : describe(r);
         }},
        {"exits before its output is read", "head -c 60000 /dev/zero | tr '\\0' x; exit 7", 5, kCap,
         [](const CommandResult& r) {
             return r.exitCode == 7 && r.isWholeAnswer() && r.stdout == std::string(60000, 'x')
                        ? ""
                        : describe(r);
         }},
        {"closes its streams and stays", "exec >&- 2>&-; exec sleep 60", 0.05, kCap,
         [](const CommandResult& r) {
             return r.timedOut && r.stdoutData.empty() && !r.stdoutTruncated ? "" : describe(r);
         }},
        {"prints NUL bytes", "printf 'a\\000b\\000'", 5, kCap,
         [](const CommandResult& r) {
             return r.isWholeAnswer() && r.stdout == std::string("a\0b\0", 4) ? "" : describe(r);
         }},
        {"prints CRLF and lines that look like others",
         "printf 'path: /A\\r\\npkgid: forged\\r\\nTeamIdentifier=X\\n'", 5, kCap,
         [](const CommandResult& r) {
             return r.isWholeAnswer() &&
                            r.stdout == "path: /A\r\npkgid: forged\r\nTeamIdentifier=X\n"
                        ? ""
                        : describe(r);
         }},
        {"ends itself with a signal numbered like an exit status", "echo partial; kill -s QUIT $$",
         5, kCap,
         [](const CommandResult& r) {
             return r.exitCode == SIGQUIT && r.endedBySignal && !r.timedOut && !r.isWholeAnswer()
                        ? ""
                        : describe(r);
         }},
    };
}

TEST(HostileTools, AThousandMisbehavingRunsKeepTheirDeadlinesAndLeaveNothingBehind) {
    constexpr int kRuns = 1000;
    constexpr int kThreads = 4;
    // Unique to this process, so leftovers of other programs are never counted.
    const std::string marker = "61." + std::to_string(::getpid());
    const auto cases = misbehaviours(marker);

    const int descriptorsBefore = openDescriptors();
    const long peakBefore = testing::peakResidentKiB();
    std::mutex failuresLock;
    std::vector<std::string> failures;
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int run; (run = next++) < kRuns;) {
            const Misbehaviour& c = cases[static_cast<std::size_t>(run) % cases.size()];
            const auto start = std::chrono::steady_clock::now();
            const CommandResult result =
                CommandRunner::run("/bin/sh", {"-c", c.script}, c.timeoutSeconds, c.maxOutputBytes);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::string problem = c.check(result);
            if (seconds > c.timeoutSeconds + kRunnerAllowance + kSlack)
                problem += " took " + std::to_string(seconds) + " s";
            if (!problem.empty()) {
                std::lock_guard lock(failuresLock);
                failures.push_back("run " + std::to_string(run) + ", " + c.name + ": " + problem);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker);
    for (auto& thread : threads) thread.join();

    std::ostringstream shown;
    for (std::size_t i = 0; i < std::min<std::size_t>(failures.size(), 5); ++i)
        shown << failures[i] << "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed runs, the first:\n" << shown.str();
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    // Every child was reaped: none is left, not even a zombie.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // Grandchildren that held the pipes were ended with their tool's group
    // (the new parent may take a moment to reap them).
    std::vector<pid_t> left;
    for (int i = 0; i < 50 && !(left = testing::processesWithArguments({"sleep", marker})).empty();
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    EXPECT_TRUE(left.empty()) << left.size() << " processes outlived their run";
    // Kept output is bounded by the small limit: nothing grows with the runs.
    EXPECT_LT(testing::peakResidentKiB() - peakBefore, 64 * 1024);
}

// A flood of 2 GB is stopped at the limit of kept output: what memory the
// call needs is bounded by that limit, not by what the tool would print.
TEST(HostileTools, AFloodOfTwoGigabytesIsStoppedAtTheOutputLimit) {
    constexpr std::size_t kLimit = 16u << 20;
    for (const std::string redirect : {"", " >&2"}) {
        const long peakBefore = testing::peakResidentKiB();
        const CommandResult result = CommandRunner::run(
            "/bin/sh", {"-c", "head -c 2147483648 /dev/zero" + redirect + "; echo finished"}, 60,
            kLimit);
        const bool toError = !redirect.empty();
        EXPECT_TRUE(result.endedBySignal) << describe(result);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(toError ? result.stderrTruncated : result.stdoutTruncated, true);
        EXPECT_EQ(result.stdoutData.size(), toError ? 0u : kLimit);
        EXPECT_FALSE(result.isWholeAnswer());
        EXPECT_EQ(result.stdout.find("finished"), std::string::npos);
        // The kept bytes, their text and a vector's growth; the sanitizer's
        // quarantine of freed blocks takes the rest.
        EXPECT_LT(testing::peakResidentKiB() - peakBefore,
                  static_cast<long>(4 * kLimit / 1024) + 64 * 1024)
            << redirect;
    }
}

// The tool would see an argument end at its NUL: a shorter path, another name.
TEST(HostileTools, AnArgumentHoldingANulIsNeverPassed) {
    TempDir dir;
    const std::string mark = dir / "ran";
    const std::string cut = std::string("/tmp\0/../victim", 15);
    for (const auto& [executable, arguments] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"/bin/sh", {"-c", "touch '" + mark + "'", cut}},
             {std::string("/bin/sh\0x", 9), {"-c", "touch '" + mark + "'"}}}) {
        const CommandResult result = CommandRunner::run(executable, arguments, 5);
        EXPECT_EQ(result.exitCode, -1);
        EXPECT_NE(result.stderr.find("NUL"), std::string::npos) << result.stderr;
        EXPECT_FALSE(result.isWholeAnswer());
    }
    EXPECT_NE(::access(mark.c_str(), F_OK), 0) << "the tool ran";
}

}  // namespace
}  // namespace tarnwick
