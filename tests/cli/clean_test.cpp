#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "BuiltMac.h"
#include "CliRun.h"
#include "TreeSnapshot.h"

namespace tarnwick {
namespace {

using nlohmann::json;

TEST(CliClean, DryRunChangesNothingAndARealCleanRemovesTheGroup) {
    const testing::BuiltMac mac(json{
        {"files", {{{"path", "~/Library/Application Support/com.driftwave.notes/notes.db"}, {"content", "notes"}}}},
        {"propertyLists",
         {{{"path", "~/Library/Preferences/com.driftwave.notes.plist"}, {"value", {{"Theme", "dark"}}}}}}});
    ASSERT_NE(testing::runCli({"--root", mac.root(), "scan"}).out.find("com.driftwave"), std::string::npos);

    EXPECT_EQ(testing::runCli({"--root", mac.root(), "clean"}).exitCode, 2);
    const auto tree = testing::TreeSnapshot::take(mac.root());
    const auto dry = testing::runCli({"--root", mac.root(), "clean", "--dry-run", "com.driftwave"});
    EXPECT_EQ(dry.exitCode, 0) << dry.out << dry.err;
    EXPECT_EQ(testing::TreeSnapshot::differences(tree, testing::TreeSnapshot::take(mac.root())), "");

    const auto real = testing::runCli({"--root", mac.root(), "clean", "--yes", "com.driftwave"});
    EXPECT_EQ(real.exitCode, 0) << real.out << real.err;
    EXPECT_EQ(testing::runCli({"--root", mac.root(), "scan"}).out.find("com.driftwave"), std::string::npos);
}

// A run of the CLI whose standard error is a terminal (a pseudo-terminal) and
// whose standard output goes to a file.
struct TerminalRun {
    int exitCode = -1;
    std::string out;       // standard output
    std::string terminal;  // everything written to the terminal
};

TerminalRun runCliWithTerminalStderr(const std::vector<std::string>& arguments,
                                     const std::string& outFile) {
    int controller = -1;
    int terminal = -1;
    if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(terminal, 2) < 0)
            ::_exit(126);
        ::close(controller);
        std::vector<char*> argv{const_cast<char*>(TARNWICK_CLI_PATH)};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(TARNWICK_CLI_PATH, argv.data());
        ::_exit(127);
    }
    ::close(terminal);
    TerminalRun run;
    char buffer[4096];
    for (;;) {
        pollfd ready{controller, POLLIN, 0};
        if (::poll(&ready, 1, 120'000) <= 0) break;  // a hang ends the reading, and the test fails
        const ssize_t n = ::read(controller, buffer, sizeof buffer);
        if (n > 0) run.terminal.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;  // EIO: the terminal's last writer has gone
    }
    ::close(controller);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(outFile, std::ios::binary);
    run.out.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

// Progress is for a person at a terminal: it shows on standard error while that is
// a terminal, and never reaches standard output, JSON, or a standard error that is
// not a terminal.
TEST(CliClean, ProgressShowsOnATerminalOnlyAndNeverInTheOutput) {
    const json leftovers{
        {"files", {{{"path", "~/Library/Application Support/com.driftwave.notes/notes.db"}, {"content", "notes"}}}},
        {"propertyLists",
         {{{"path", "~/Library/Preferences/com.driftwave.notes.plist"}, {"value", {{"Theme", "dark"}}}}}}};
    const std::string progressMark = "\r\x1b[K";
    const testing::BuiltMac mac(leftovers);
    const std::string outFile = mac.scratch() / "out.txt";

    const TerminalRun dry = runCliWithTerminalStderr({"--root", mac.root(), "clean", "--dry-run", "com.driftwave"}, outFile);
    EXPECT_EQ(dry.exitCode, 0) << dry.out << dry.terminal;
    EXPECT_NE(dry.terminal.find(progressMark), std::string::npos) << dry.terminal;
    EXPECT_NE(dry.terminal.find("Removing leftovers"), std::string::npos) << dry.terminal;
    EXPECT_NE(dry.out.find("Dry-Run"), std::string::npos) << dry.out;
    EXPECT_EQ(dry.out.find('\x1b'), std::string::npos) << dry.out;
    EXPECT_EQ(dry.out.find("Removing leftovers"), std::string::npos) << dry.out;

    const auto piped = testing::runCli({"--root", mac.root(), "clean", "--dry-run", "--json", "com.driftwave"});
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.err.find('\x1b'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find("Removing leftovers"), std::string::npos) << piped.err;
    EXPECT_NO_THROW(piped.json()) << piped.out;

    const TerminalRun real = runCliWithTerminalStderr({"--root", mac.root(), "clean", "--yes", "--json", "com.driftwave"}, outFile);
    EXPECT_EQ(real.exitCode, 0) << real.out << real.terminal;
    EXPECT_NE(real.terminal.find("Removing leftovers"), std::string::npos) << real.terminal;
    EXPECT_NE(real.terminal.find("Selected: "), std::string::npos) << real.terminal;
    const auto report = nlohmann::json::parse(real.out);  // nothing but the report
    EXPECT_TRUE(report.contains("actions")) << real.out;
    EXPECT_EQ(real.out.find("Removing leftovers"), std::string::npos) << real.out;
}

}  // namespace
}  // namespace tarnwick
