// The command line at a terminal of a given width: progress and questions.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BuiltMac.h"
#include "CliRun.h"
#include "TerminalRun.h"
#include "TreeSnapshot.h"
#include "core/text/Utf8.h"

namespace tarnwick::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Long names of several bytes per character, where a cut by bytes splits one.
const std::string kLongName = "Ünïcødé Förmüłä Stüdïø Prøfëssïønål Édïtïøn";

json wideNamesMac() {
    return {{"apps",
             {{{"path", "/Applications/" + kLongName + ".app"},
               {"info", {{"CFBundleIdentifier", "com.umlaut.studio"}}}}}},
            {"files",
             {{{"path", "~/Library/Application Support/" + kLongName + "/data.bin"},
               {"size", 4096}},
              {{"path", "~/Library/Caches/com.umlaut.studio/Cache.db"}, {"size", 4096}},
              {{"path", "~/Library/Application Support/com.umlaut.studio/state"}, {"size", 4096}},
              {{"path", "~/Library/Caches/com.gonevendor.tool/" + kLongName}, {"size", 4096}},
              {{"path", "~/Library/Logs/com.gonevendor.tool.log"}, {"size", 4096}}}}};
}

// Progress shows on standard error while it is a terminal, cut to the
// terminal's width at a character boundary; the output in the pipe is clean.
TEST(CliTerminal, ProgressFitsTheTerminalAndNeverSplitsACharacter) {
    const BuiltMac mac(wideNamesMac());
    const std::string app = "/Applications/" + kLongName + ".app";
    const std::vector<std::vector<std::string>> commands{
        {"scan"}, {"plan", app}, {"uninstall", app, "--dry-run"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        std::vector<std::string> arguments{"--root", mac.root()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        for (unsigned short columns : {34, 61}) {
            const TerminalRun run =
                runCliOnTerminal(arguments, {.columns = columns, .outputToTerminal = false});
            EXPECT_EQ(run.exitCode, 0) << run.terminal;
            EXPECT_THAT(run.terminal, HasSubstr("\r\x1b[K")) << "no progress shown";
            EXPECT_LT(widestLine(run.terminal), columns) << run.terminal;
            EXPECT_TRUE(text::isValidUtf8(run.terminal)) << run.terminal;
            EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
        }
    }
}

// Tables and long lines fit the terminal: paths keep their last component,
// other lines wrap. A pipe, or --wide, gets the full lines.
TEST(CliTerminal, OutputFitsTheTerminalUnlessWideOrPiped) {
    const BuiltMac mac(wideNamesMac());
    const std::string app = "/Applications/" + kLongName + ".app";
    const std::string support = "/Users/alex/Library/Application Support/com.umlaut.studio";
    const std::vector<std::vector<std::string>> commands{
        {"apps"},           {"inspect", app}, {"plan", app}, {"uninstall", app, "--dry-run"},
        {"scan"},           {"clean", "com.gonevendor", "--dry-run"}};
    constexpr unsigned short kColumns = 60;
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        std::vector<std::string> arguments{"--root", mac.root()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const TerminalRun run = runCliOnTerminal(arguments, {.columns = kColumns});
        EXPECT_EQ(run.exitCode, 0) << run.terminal;
        EXPECT_LE(widestLine(run.terminal), kColumns) << run.terminal;
        if (command.front() == "plan") {
            EXPECT_THAT(run.terminal, HasSubstr("/Users/alex/Library/\u2026/com.umlaut.studio"));
        }
        arguments.push_back("--wide");
        EXPECT_GT(widestLine(runCliOnTerminal(arguments, {.columns = kColumns}).terminal), kColumns);
    }
    const CliRun piped = runCli({"--root", mac.root(), "plan", app});
    EXPECT_THAT(piped.out, HasSubstr(support + "\n")) << piped.out;
}

}  // namespace
}  // namespace tarnwick::testing
