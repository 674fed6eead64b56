// The command line at a terminal of a given width: progress and questions.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "BuiltMac.h"
#include "CliRun.h"
#include "TerminalRun.h"
#include "TreeSnapshot.h"
#include "core/text/Utf8.h"

namespace tarnwick::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

// Long names of several bytes per character, where a cut by bytes splits one.
const std::string kLongName = "Ünïcødé Förmüłä Stüdïø Prøfëssïønål Édïtïøn";

// Builds a Mac with one app whose name is kLongName and five files of 4096 bytes each. Three files
// belong to com.umlaut.studio and two to com.gonevendor, which has no installed app.
json wideNamesMac() {
    return {
        {"apps",
         {{{"path", "/Applications/" + kLongName + ".app"},
           {"info", {{"CFBundleIdentifier", "com.umlaut.studio"}}}}}},
        {"files",
         {{{"path", "~/Library/Application Support/" + kLongName + "/data.bin"}, {"size", 4096}},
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
        // Both widths are narrower than the 61 characters of the application's full path, so any
        // progress line that names it has to be cut.
        for (unsigned short columns : {34, 61}) {
            // Only standard error is a terminal here; standard output goes to a pipe, so run.out
            // must carry no escape byte at all.
            const TerminalRun run =
                runCliOnTerminal(arguments, {.columns = columns, .outputToTerminal = false});
            EXPECT_EQ(run.exitCode, 0) << run.terminal;
            // A carriage return followed by erase-to-end-of-line is how each progress line is
            // redrawn; if the sequence is absent, no progress was drawn.
            EXPECT_THAT(run.terminal, HasSubstr("\r\x1b[K")) << "no progress shown";
            // Strictly narrower than the terminal, while the output test below allows lines of
            // exactly the terminal's width.
            EXPECT_LT(widestLine(run.terminal), columns) << run.terminal;
            // A cut made by bytes inside a multibyte character would leave invalid UTF-8 and fail
            // here.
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
        {"apps"},      {"inspect", app},
        {"plan", app}, {"uninstall", app, "--dry-run"},
        {"scan"},      {"clean", "com.gonevendor", "--dry-run"}};
    constexpr unsigned short kColumns = 60;
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        std::vector<std::string> arguments{"--root", mac.root()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const TerminalRun run = runCliOnTerminal(arguments, {.columns = kColumns});
        EXPECT_EQ(run.exitCode, 0) << run.terminal;
        // Here a line may be exactly as wide as the terminal.
        EXPECT_LE(widestLine(run.terminal), kColumns) << run.terminal;
        if (command.front() == "plan") {
            // The middle of the long path becomes an ellipsis, while the head and the last
            // component stay whole.
            EXPECT_THAT(run.terminal, HasSubstr("/Users/alex/Library/\u2026/com.umlaut.studio"));
        }
        // With --wide the limit is lifted, so at least one line must now be wider than 60 columns;
        // this shows the earlier cut came from the terminal width.
        arguments.push_back("--wide");
        EXPECT_GT(widestLine(runCliOnTerminal(arguments, {.columns = kColumns}).terminal),
                  kColumns);
    }
    // Through a pipe, with no terminal at all, the full path appears with the newline right after
    // it.
    const CliRun piped = runCli({"--root", mac.root(), "plan", app});
    EXPECT_THAT(piped.out, HasSubstr(support + "\n")) << piped.out;
}

// Counts overlapping matches because each search resumes one byte after the last hit: "aaa" holds
// "aa" twice. An empty part matches at every position, so it counts size plus one.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Every command that changes the Mac asks one question, in words that count
// right; "no" changes nothing, "yes" goes ahead and says what moved.
TEST(CliTerminal, OneQuestionBeforeAnythingChanges) {
    const BuiltMac mac(wideNamesMac());
    const std::string app = "/Applications/" + kLongName + ".app";
    const std::string report = mac.scratch() / "report.json";
    const std::vector<std::string> root{"--root", mac.root()};
    auto with = [&](std::vector<std::string> command) {
        command.insert(command.begin(), root.begin(), root.end());
        return command;
    };
    const auto before = TreeSnapshot::take(mac.root());
    // The questions are regular expressions, so the ?, [ and ] in them are escaped.
    const struct {
        std::vector<std::string> command;
        const char* question;
    } cases[] = {
        {{"uninstall", app}, "\nMove 5 items to the Trash\\? \\[y/N\\] "},
        {{"clean", "com.gonevendor"}, "\nMove 2 items to the Trash\\? \\[y/N\\] "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.front());
        // Answering "n" must exit with status 1 and leave the whole tree exactly as the before
        // snapshot.
        const TerminalRun no = runCliOnTerminal(with(c.command), {.input = "n\n"});
        EXPECT_EQ(no.exitCode, 1) << no.terminal;
        // Progress redraws leave carriage returns in the captured terminal text; removing them
        // lets the question and the reply be matched as plain text.
        const std::string shown = withoutCarriageReturns(no.terminal);
        EXPECT_TRUE(std::regex_search(shown, std::regex(c.question))) << shown;
        // Exactly one [y/N] in the output means only one question was asked.
        EXPECT_EQ(occurrences(shown, "[y/N]"), 1u) << shown;
        EXPECT_THAT(shown, HasSubstr("[y/N] Nothing was changed.\n"));
        // Counts are worded as real singulars or plurals, never with "(s)".
        EXPECT_THAT(shown, Not(HasSubstr("(s)")));
        EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
    }

    // The "yes" run comes after both "no" runs, because it changes the Mac that the before
    // snapshot describes.
    const TerminalRun yes = runCliOnTerminal(with({"uninstall", app}), {.input = "y\n"});
    EXPECT_EQ(yes.exitCode, 0) << yes.terminal;
    const std::string done = withoutCarriageReturns(yes.terminal);
    EXPECT_THAT(done, HasSubstr("\nVerified gone: 5 items\nMoved to the Trash: 20 KB\n"));
    // The summary speaks of moving to the Trash, never of reclaimed space.
    EXPECT_THAT(done, Not(HasSubstr("Reclaimed")));
    EXPECT_THAT(done, Not(HasSubstr("(s)")));
}

}  // namespace
}  // namespace tarnwick::testing
