// How the program is called: help, usage errors and roots that are not a
// simulated Mac. None of these needs an application.

#include <gtest/gtest.h>

#include "CliRun.h"
#include "TempDir.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::testing {
namespace {

// One usage error: the name used for the test, the arguments, and a fragment that the single line
// on standard error must contain.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* errorContains;
};
// Test listings show the case's name rather than its bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

// Every case must exit with status 2, print exactly one line on standard error, and print nothing
// on standard output.
TEST_P(CliUsage, OneLineOnStandardErrorAndStatusTwo) {
    const CliRun run = runCli(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(isOneLine(run.err)) << run.err;
    EXPECT_NE(run.err.find(GetParam().errorContains), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// Test names come from each case's name through the lambda, so every name must be unique and may
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliUsage,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "no command given"},
        UsageCase{"OnlyAnOption", {"--json"}, "unknown option '--json'"},
        UsageCase{"UnknownCommand",
                  {"remove", "/Applications/Foo.app"},
                  "unknown command 'remove' (commands: apps, inspect, plan"},
        UsageCase{"UnknownAppsOption", {"apps", "--all"}, "apps: unknown option '--all'"},
        UsageCase{
            "UnknownInspectOption", {"inspect", "-v", "/A.app"}, "inspect: unknown option '-v'"},
        UsageCase{"AppsTakesNoPath", {"apps", "/Applications"}, "unexpected argument"},
        UsageCase{"InspectWithoutPath", {"inspect", "--json"}, "inspect: missing the PATH"},
        UsageCase{
            "InspectTwoPaths", {"inspect", "/A.app", "/B.app"}, "unexpected argument '/B.app'"},
        UsageCase{"InspectEmptyPath", {"inspect", ""}, "PATH is empty"},
        UsageCase{"RootWithoutFolder", {"apps", "--root"}, "--root needs the folder"},
        UsageCase{"EmptyRoot", {"--root=", "apps"}, "--root needs the folder"},
        UsageCase{"RootTwice", {"--root", "/a", "--root", "/b", "apps"}, "more than once"},
        UsageCase{"MisspeltCommand",
                  {"unistall", "/Applications/Foo.app"},
                  "unknown command 'unistall' (did you mean 'uninstall'?); run 'tarnwick-cli "
                  "--help' for usage"},
        UsageCase{"MisspeltOption",
                  {"uninstall", "--dryrun", "/A.app"},
                  "uninstall: unknown option '--dryrun' (did you mean '--dry-run'?); run "
                  "'tarnwick-cli uninstall --help' for usage"},
        UsageCase{"MisspeltGlobalOption", {"--wdie", "apps"}, "(did you mean '--wide'?)"},
        UsageCase{"ValueOptionWithoutValue",
                  {"uninstall", "/A.app", "--include"},
                  "uninstall: --include needs a value"},
        UsageCase{"MissingRoot",
                  {"--root", "/nonexistent/tarnwick-mac", "apps"},
                  "Not a simulated Mac: the folder /nonexistent/tarnwick-mac does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every command says the same of an option it does not know.
TEST(CliUsageForm, UnknownOptionsReadTheSameInEveryCommand) {
    // The stray "x" sits after the unknown option; the expected error names only the option, for
    // every command, restore included.
    for (const char* command :
         {"apps", "inspect", "plan", "scan", "uninstall", "clean", "restore"}) {
        const CliRun run = runCli({command, "--frobnicate", "x"});
        EXPECT_EQ(run.exitCode, 2) << command;
        // The message is compared in full: the program prefix, the command, the hint to run that
        // command's help, and the final newline.
        EXPECT_EQ(run.err, std::string("tarnwick-cli: ") + command +
                               ": unknown option '--frobnicate'; run 'tarnwick-cli " + command +
                               " --help' for usage\n");
    }
}

// Help fits 80 columns; its usage names every command the list below it has.
TEST(CliHelpLayout, FitsEightyColumnsAndItsUsageNamesEveryCommand) {
    const CliRun help = runCli({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    // The usage text is every line before the first empty one, joined without separators.
    const auto lines = linesOf(help.out);
    std::string usage;
    for (const auto& line : lines) {
        if (line.empty()) break;
        usage += line;
    }
    std::vector<std::string> commands;
    bool listing = false;
    // Command names are read from the lines after "Commands:" up to the next empty line, starting
    // at column 2 and ending at the next space: "  inspect    Inspect one application" gives
    // "inspect".
    for (const auto& line : lines) {
        if (line == "Commands:")
            listing = true;
        else if (line.empty())
            listing = false;
        else if (listing)
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    // At least eight commands must be found, so an empty or cut-short list cannot pass the loops
    // below without checking anything.
    EXPECT_GE(commands.size(), 8u) << help.out;
    EXPECT_TRUE(usage.starts_with("Usage: tarnwick-cli {")) << usage;
    for (const auto& command : commands) {
        EXPECT_NE(usage.find(command), std::string::npos) << command;
        const CliRun own = runCli({command, "--help"});
        EXPECT_EQ(own.exitCode, 0) << command;
        // Each command's own help must also fit 80 columns, measured by display width rather than
        // bytes.
        for (const auto& line : linesOf(own.out)) EXPECT_LE(text::displayWidth(line), 80u) << line;
    }
    for (const auto& line : lines) EXPECT_LE(text::displayWidth(line), 80u) << line;
}

// A folder without a manifest is refused before any command looks at it, for
// every command.
TEST(CliRoot, FolderWithoutManifestIsNotASimulatedMac) {
    // The folder has an Applications directory but no .host.json manifest.
    TempDir dir;
    dir.makeDir("Applications");
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"apps"}, {"apps", "--json"}, {"inspect", "/Applications/Foo.app"}}) {
        std::vector<std::string> arguments{"--root", dir.path()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 2) << command.front();
        EXPECT_TRUE(isOneLine(run.err)) << run.err;
        // The refusal names the manifest path the program looked for.
        EXPECT_NE(run.err.find("Not a simulated Mac: " + dir.path() + "/.host.json"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// One help request: the name used for the test, the arguments, and a fragment that standard output
// must contain.
struct HelpCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* outputContains;
};
// Test listings show the case's name rather than its bytes.
void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.name;
}

class CliHelp : public ::testing::TestWithParam<HelpCase> {};

// Help never needs a usable root, so it works even with a wrong one.
TEST_P(CliHelp, PrintsUsageOnStandardOutput) {
    const CliRun run = runCli(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(GetParam().outputContains), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliHelp,
    ::testing::Values(
        HelpCase{"General", {"--help"}, "Usage: tarnwick-cli {apps|inspect|plan|"},
        HelpCase{"GeneralShort", {"-h"}, "\n  inspect    Inspect one application"},
        HelpCase{
            "Apps",
            {"apps", "--help"},
            "Usage: tarnwick-cli [--root DIR] apps [--sort name|size|used] [--sizes] [--json]"},
        HelpCase{"InspectWithBadRoot",
                 {"--root", "/nonexistent/tarnwick-mac", "inspect", "--help"},
                 "already lie below the root is a path on the simulated Mac"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick::testing
