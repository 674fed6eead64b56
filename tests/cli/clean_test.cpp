/*
 * End-to-end tests of the clean command, each on its own simulated Mac built from sample
 * leftovers. scan shows what clean can select. TreeSnapshot captures of the root, taken before and
 * after, show that a dry run changes nothing and that a real clean removes only what was selected.
 * The progress test runs the CLI on a pseudo-terminal, to tell what a person sees on the terminal
 * apart from what a script reads on standard output.
 */
#include <gtest/gtest.h>

#include "BuiltMac.h"
#include "CliRun.h"
#include "SampleMacs.h"
#include "TerminalRun.h"
#include "TreeSnapshot.h"

namespace tarnwick {
namespace {

using nlohmann::json;

TEST(CliClean, DryRunChangesNothingAndARealCleanRemovesTheGroup) {
    const testing::BuiltMac mac(testing::driftwaveLeftoversWith({}));
    // Precondition: scan must list the group before any clean, or the later absence would prove
    // nothing.
    ASSERT_NE(testing::runCli({"--root", mac.root(), "scan"}).out.find("com.driftwave"),
              std::string::npos);

    // clean with nothing named is a usage error, exit code 2.
    EXPECT_EQ(testing::runCli({"--root", mac.root(), "clean"}).exitCode, 2);
    // Taken before the dry run. differences returns an empty string only when the two trees match.
    const auto tree = testing::TreeSnapshot::take(mac.root());
    const auto dry = testing::runCli({"--root", mac.root(), "clean", "--dry-run", "com.driftwave"});
    EXPECT_EQ(dry.exitCode, 0) << dry.out << dry.err;
    EXPECT_EQ(testing::TreeSnapshot::differences(tree, testing::TreeSnapshot::take(mac.root())),
              "");

    // The real run passes --yes in place of --dry-run; afterwards scan no longer lists the group.
    const auto real = testing::runCli({"--root", mac.root(), "clean", "--yes", "com.driftwave"});
    EXPECT_EQ(real.exitCode, 0) << real.out << real.err;
    EXPECT_EQ(testing::runCli({"--root", mac.root(), "scan"}).out.find("com.driftwave"),
              std::string::npos);
}

// Whatever form scan prints a group or an item in selects it; a name that
// selects nothing is a usage error.
TEST(CliClean, AcceptsEveryFormScanPrints) {
    const testing::BuiltMac mac(testing::driftwaveLeftoversWith({}));
    // The macOS form of the plist's path; it is also used as typed and in its on-disk form under
    // the root.
    const std::string plist = "/Users/alex/Library/Preferences/com.driftwave.notes.plist";
    const auto scan = testing::runCli({"--root", mac.root(), "scan"});
    ASSERT_NE(scan.out.find("Driftwave (Notes)  [com.driftwave]"), std::string::npos) << scan.out;
    // scan prints the exact clean command for the group, root included, so that command must work
    // as printed.
    ASSERT_NE(scan.out.find("\n  tarnwick-cli --root " + mac.root() + " clean com.driftwave\n"),
              std::string::npos)
        << scan.out;

    // The group key, the group's title and a lowercase name part each select the whole group of
    // two items. The item's path in ~ form, macOS form or on-disk form selects that one item. The
    // space after "item" keeps "1 items" from matching.
    const std::vector<std::pair<std::string, std::string>> forms{
        {"com.driftwave", "Selected: 2 items"},
        {"Driftwave (Notes)", "Selected: 2 items"},
        {"driftwave", "Selected: 2 items"},
        {"~/Library/Preferences/com.driftwave.notes.plist", "Selected: 1 item "},
        {plist, "Selected: 1 item "},
        {mac.path(plist), "Selected: 1 item "},
    };
    const auto tree = testing::TreeSnapshot::take(mac.root());
    for (const auto& [form, selected] : forms) {
        const auto run = testing::runCli({"--root", mac.root(), "clean", "--dry-run", form});
        EXPECT_EQ(run.exitCode, 0) << form << "\n" << run.err;
        EXPECT_NE(run.out.find(selected), std::string::npos) << form << "\n" << run.out;
        EXPECT_TRUE(run.out.ends_with("Dry run: nothing was changed.\n")) << run.out;
    }
    // "Driftwood" selects nothing: exit 2 with a one-line error.
    const auto unknown = testing::runCli({"--root", mac.root(), "clean", "--dry-run", "Driftwood"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(testing::isOneLine(unknown.err)) << unknown.err;
    // Compared only after the loop and the failed run, so no dry run and no usage error changed
    // the tree.
    EXPECT_EQ(testing::TreeSnapshot::differences(tree, testing::TreeSnapshot::take(mac.root())),
              "");
}

// A package installed "for me only" left its receipt in the home: named by its key, it is
// forgotten there by the user, with no administrator prompt (a prompt here would be cancelled).
TEST(CliClean, ForgetsAHomeReceiptWithoutAdministrator) {
    // Two receipts share an id. One has volume "~", the home, and the other has no volume; the key
    // "pkg:~/…" names only the home one.
    const testing::BuiltMac mac(json{{"adminPrompt", "cancel"},
                                     {"receipts",
                                      {{{"id", "com.driftwave.notes.pkg"}, {"volume", "~"}},
                                       {{"id", "com.driftwave.notes.pkg"}}}}});
    const std::string key = "pkg:~/com.driftwave.notes.pkg";
    const auto scan = testing::runCli({"--root", mac.root(), "scan", "--json"});
    ASSERT_NE(scan.out.find("\"" + key + "\""), std::string::npos) << scan.out;
    // scan's JSON must show the home receipts folder as the receipt's location.
    ASSERT_NE(scan.out.find("\"~/Library/Receipts\""), std::string::npos) << scan.out;

    const auto dry = testing::runCli({"--root", mac.root(), "clean", "--dry-run", key});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("installer receipt of your home"), std::string::npos) << dry.out;
    // The dry run must already say that this receipt needs no administrator.
    EXPECT_NE(dry.out.find("no administrator needed"), std::string::npos) << dry.out;

    const auto tree = testing::TreeSnapshot::take(mac.root());
    const auto real = testing::runCli({"--root", mac.root(), "clean", "--yes", key});
    EXPECT_EQ(real.exitCode, 0) << real.out << real.err;
    const std::string receipts = "Users/alex/Library/Receipts/com.driftwave.notes.pkg";
    // The only expected change is the home receipt's .plist and .bom files. The Tarnwick folder
    // under Application Support is left out of the after-snapshot, so whatever the run writes
    // there is not counted. The other receipt must stay.
    EXPECT_EQ(testing::TreeSnapshot::differences(
                  tree.withRemoved(receipts + ".plist").withRemoved(receipts + ".bom"),
                  testing::TreeSnapshot::take(mac.root())
                      .withRemoved("Users/alex/Library/Application Support/Tarnwick")),
              "");
}

// Progress is for a person at a terminal: it shows on standard error while that is
// a terminal, and never reaches standard output, JSON, or a standard error that is
// not a terminal.
TEST(CliClean, ProgressShowsOnATerminalOnlyAndNeverInTheOutput) {
    const json leftovers = testing::driftwaveLeftoversWith({});
    // Carriage return plus erase-line: the mark of a progress line redrawn in place.
    const std::string progressMark = "\r\x1b[K";
    const testing::BuiltMac mac(leftovers);

    // Standard output goes to a pipe while standard error stays on the terminal. terminal then
    // holds standard error and the input echo, and out holds standard output.
    const testing::TerminalSetup pipedOutput{.outputToTerminal = false};
    const auto dry = testing::runCliOnTerminal(
        {"--root", mac.root(), "clean", "--dry-run", "com.driftwave"}, pipedOutput);
    EXPECT_EQ(dry.exitCode, 0) << dry.out << dry.terminal;
    EXPECT_NE(dry.terminal.find(progressMark), std::string::npos) << dry.terminal;
    EXPECT_NE(dry.terminal.find("Removing leftovers"), std::string::npos) << dry.terminal;
    EXPECT_NE(dry.out.find("Dry-Run"), std::string::npos) << dry.out;
    EXPECT_EQ(dry.out.find('\x1b'), std::string::npos) << dry.out;
    EXPECT_EQ(dry.out.find("Removing leftovers"), std::string::npos) << dry.out;

    // runCli reads both streams through pipes, so standard error is not a terminal and no progress
    // may appear there.
    const auto piped =
        testing::runCli({"--root", mac.root(), "clean", "--dry-run", "--json", "com.driftwave"});
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.err.find('\x1b'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find("Removing leftovers"), std::string::npos) << piped.err;
    EXPECT_NO_THROW(piped.json()) << piped.out;

    // A real clean with JSON output: progress and the "Selected:" summary must still reach the
    // terminal.
    const auto real = testing::runCliOnTerminal(
        {"--root", mac.root(), "clean", "--yes", "--json", "com.driftwave"}, pipedOutput);
    EXPECT_EQ(real.exitCode, 0) << real.out << real.terminal;
    EXPECT_NE(real.terminal.find("Removing leftovers"), std::string::npos) << real.terminal;
    EXPECT_NE(real.terminal.find("Selected: "), std::string::npos) << real.terminal;
    // parse throws on any text besides the report, so progress leaking onto standard output fails
    // the test.
    const auto report = nlohmann::json::parse(real.out);  // nothing but the report
    EXPECT_TRUE(report.contains("actions")) << real.out;
    EXPECT_EQ(real.out.find("Removing leftovers"), std::string::npos) << real.out;
}

}  // namespace
}  // namespace tarnwick
