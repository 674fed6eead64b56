// `reset`, apps in the Trash, `apps --sort`, and what the shell completions and
// the man page are made from, end to end on small simulated Macs.

#include <gtest/gtest.h>

#include <filesystem>

#include "BuiltMac.h"
#include "CliRun.h"
#include "RemovalHistory.h"
#include "SampleMacs.h"
#include "TreeSnapshot.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

using nlohmann::json;

// Editor beside a second app and a third already in the Trash.
json editorMac() {
    // The 200000-byte resource makes Editor the larger of the two listed apps for the size sort.
    // Quill.app sits in ~/.Trash with a cache under its identifier. ~/Documents/Editor.app is a
    // plain file whose name only looks like a bundle, and the usage-error test relies on that.
    return editorMacWith(
        {.helperAgent = true,
         .bundleFiles = {{{"path", "Contents/Resources/big"},
                          {"content", std::string(200000, 'b')}}},
         .more = {
             {"apps",
              {{{"path", "/Applications/Tiny.app"},
                {"info", {{"CFBundleIdentifier", "com.tiny.app"}}}},
               {{"path", "~/.Trash/Quill.app"},
                {"info", {{"CFBundleIdentifier", "com.quill.editor"}}}}}},
             {"files",
              {{{"path", "~/Library/Caches/com.quill.editor/c"}, {"content", "quill"}},
               {{"path", "~/Documents/Editor.app"}, {"content", "a file named like a bundle"}}}}}});
}

// The three runs must happen in this order. The dry run must report its selection and change
// nothing. The run with no terminal and no --yes must be refused with exit code 2 and also change
// nothing. Only the --yes run may move items.
TEST(CliReset, MovesTheDataToTheTrashAndKeepsTheApp) {
    BuiltMac mac(editorMac());
    const auto before = TreeSnapshot::take(mac.root());
    const CliRun dry =
        runCli({"--root", mac.root(), "reset", "/Applications/Editor.app", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    // The count of three matches the three "Move to Trash" actions that the real run counts below.
    EXPECT_NE(dry.out.find("Selected: 3 items"), std::string::npos) << dry.out;
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");

    const CliRun refused = runCli({"--root", mac.root(), "reset", "/Applications/Editor.app"});
    EXPECT_EQ(refused.exitCode, 2) << "no terminal, no --yes";
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");

    const CliRun run =
        runCli({"--root", mac.root(), "reset", "/Applications/Editor.app", "--yes", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const auto report = run.json();
    // The expected tree starts from the snapshot taken before any run, and each move the report
    // names is applied to it. An empty difference then means nothing moved that the report did not
    // name, and trash names never need to be written out by hand.
    TreeSnapshot expected = before;
    int moved = 0;
    for (const auto& line : report["actions"]) {
        // This Mac has a helper agent, and reset must still never produce a "Launchctl Bootout"
        // action.
        EXPECT_NE(line["action"], "Launchctl Bootout");
        if (line["action"] != "Move to Trash") continue;
        expected = expected.withMoved(relativeTo(mac, line["path"]),
                                      relativeTo(mac, line["trashedItem"]["trashPath"]));
        ++moved;
    }
    EXPECT_EQ(moved, 3);
    EXPECT_EQ(TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root())), "");
    // The bundle keeps its large resource, because reset moves the app's data and leaves the app
    // itself in place.
    EXPECT_TRUE(fs::exists(mac.path("/Applications/Editor.app/Contents/Resources/big")));
}

// Each path fails in a different way: a plain file named like a bundle, a folder that is not a
// bundle, and a path that does not exist. Each one must still exit with 2, carry the tool's prefix
// and give the same hint.
TEST(CliReset, APathThatIsNotAnApplicationIsAUsageError) {
    BuiltMac mac(editorMac());
    const auto before = TreeSnapshot::take(mac.root());
    for (const std::string path :
         {"~/Documents/Editor.app", "~/Library", "/Applications/Gone.app"}) {
        const CliRun run = runCli({"--root", mac.root(), "reset", path, "--yes"});
        EXPECT_EQ(run.exitCode, 2) << path << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find("tarnwick-cli: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("hint: reset takes the path of an .app bundle"), std::string::npos)
            << run.err;
    }
    // A reset with no path at all is a usage error too, and none of these runs may change the
    // tree.
    EXPECT_EQ(runCli({"--root", mac.root(), "reset"}).exitCode, 2);
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

// The plan for a bundle already in the Trash must say so, both in text and as bundleInTrash in
// JSON. It must hold no "App Bundle" artifact, so the bundle itself is never planned for a move.
TEST(CliTrashedApp, PlanAndUninstallTakeABundleInTheTrashAndNeverMoveItAgain) {
    BuiltMac mac(editorMac());
    const CliRun plan = runCli({"--root", mac.root(), "plan", "~/.Trash/Quill.app"});
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    EXPECT_NE(plan.out.find("Already in the Trash"), std::string::npos) << plan.out;
    const auto json = runCli({"--root", mac.root(), "plan", "~/.Trash/Quill.app", "--json"}).json();
    EXPECT_EQ(json["bundleInTrash"], true);
    for (const auto& artifact : json["artifacts"]) EXPECT_NE(artifact["category"], "App Bundle");

    const auto before = TreeSnapshot::take(mac.root());
    const CliRun run =
        runCli({"--root", mac.root(), "uninstall", "~/.Trash/Quill.app", "--yes", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    TreeSnapshot expected = before;
    const auto report = run.json();
    for (const auto& line : report["actions"])
        if (line["action"] == "Move to Trash")
            expected = expected.withMoved(relativeTo(mac, line["path"]),
                                          relativeTo(mac, line["trashedItem"]["trashPath"]));
    // After the reported moves are applied, the bundle must still be at its trash path, which
    // shows that no action moved it again.
    EXPECT_TRUE(expected.contains(relativeTo(mac, mac.host().homePath(".Trash/Quill.app"))));
    const auto after = TreeSnapshot::take(mac.root());
    // The history that the uninstall writes under the home is taken from the after snapshot, so
    // the comparison checks every other path.
    EXPECT_EQ(TreeSnapshot::differences(withHistoryFrom(expected, after, "Users/alex"), after), "");
}

// Without --sort, sizes are not measured and sizeBytes is null, never 0. The size sort then
// measures each app.
TEST(CliAppsOrder, SortsBySizeOrLastUseAndNeverPrintsZeroForUnmeasured) {
    BuiltMac mac(editorMac());
    const auto plain = runCli({"--root", mac.root(), "apps", "--json"}).json();
    for (const auto& app : plain) EXPECT_TRUE(app["sizeBytes"].is_null()) << app.dump();

    const CliRun bySize = runCli({"--root", mac.root(), "apps", "--sort", "size", "--json"});
    ASSERT_EQ(bySize.exitCode, 0) << bySize.err;
    const auto apps = bySize.json();
    // Only two apps are listed: Quill.app in the Trash is not among them, even though it has a
    // bundle identifier.
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0]["name"], "Editor");
    // The list is in descending size order with Editor first, and even the small app must measure
    // above zero.
    EXPECT_GT(apps[0]["sizeBytes"].get<std::int64_t>(), apps[1]["sizeBytes"].get<std::int64_t>());
    EXPECT_GT(apps[1]["sizeBytes"].get<std::int64_t>(), 0);

    // The "--sort=size" form is accepted as well, and the table gains a SIZE column.
    const CliRun table = runCli({"--root", mac.root(), "apps", "--sort=size"});
    EXPECT_NE(table.out.find("APP SIZE"), std::string::npos) << table.out;
    const CliRun used = runCli({"--root", mac.root(), "apps", "--sort", "used", "--json"});
    // Sorting by last use gives every app an integer lastUsedTime.
    for (const auto& app : used.json()) EXPECT_TRUE(app["lastUsedTime"].is_number_integer());

    // A --sort with no value and a --sort with an unknown key are both usage errors, and each
    // names the three accepted keys.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"apps", "--sort"}, {"apps", "--sort", "date"}}) {
        std::vector<std::string> arguments{"--root", mac.root()};
        arguments.insert(arguments.end(), wrong.begin(), wrong.end());
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("name, size or used"), std::string::npos) << run.err;
    }
}

TEST(CliCompletionWords, ComeFromTheCommandsTheirHelpAndTheLastScan) {
    BuiltMac mac(editorMac());
    // The commands offered to the shell include reset but leave out the complete command itself.
    const auto commands = linesOf(runCli({"complete", "commands"}).out);
    EXPECT_NE(std::find(commands.begin(), commands.end(), "reset"), commands.end());
    EXPECT_EQ(std::find(commands.begin(), commands.end(), "complete"), commands.end());
    // The options for reset must come in exactly this order, with the global --root last.
    EXPECT_EQ(linesOf(runCli({"complete", "options", "reset"}).out),
              (std::vector<std::string>{"--dry-run", "--yes", "--json", "--help", "--root"}));
    // Only the bundles under /Applications are offered; the bundle in the Trash is not.
    const auto apps = linesOf(runCli({"--root", mac.root(), "complete", "apps"}).out);
    EXPECT_EQ(apps,
              (std::vector<std::string>{"/Applications/Editor.app", "/Applications/Tiny.app"}));

    // The groups of the last scan, kept in the invoking user's cache, not on the Mac.
    const std::string cache = mac.scratch() / "cache";
    // Going through /usr/bin/env sets XDG_CACHE_HOME for that one child process, so the scan cache
    // lands in the scratch folder and the test's own environment stays as it was.
    auto withCache = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"XDG_CACHE_HOME=" + cache, TARNWICK_CLI_PATH});
        const auto result = CommandRunner::run("/usr/bin/env", arguments, 120);
        return result;
    };
    // Before any scan there are no cached groups, so completion prints nothing.
    EXPECT_EQ(withCache({"--root", mac.root(), "complete", "groups"}).stdout, "");
    const auto before = TreeSnapshot::take(mac.root());
    EXPECT_EQ(withCache({"--root", mac.root(), "scan"}).exitCode, 0);
    // The scan must leave the simulated Mac unchanged, because its results are stored in the cache
    // outside it.
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
    const auto groups = linesOf(withCache({"--root", mac.root(), "complete", "groups"}).stdout);
    // After the scan, a group for the quill cache is offered. On failure, the scan's own output is
    // printed to show what it found.
    EXPECT_TRUE(std::any_of(groups.begin(), groups.end(), [](const std::string& g) {
        return g.find("quill") != std::string::npos;
    })) << withCache({"--root", mac.root(), "scan"}).stdout;
    // An unknown kind of completion prints nothing.
    EXPECT_EQ(runCli({"complete", "nonsense"}).out, "");
}

// The page must open with a .TH header and give each command its own .SS section. Dashes are
// escaped as \- the way roff expects, as the "\-\-sort name" check shows.
TEST(CliManPage, IsTheHelpOfEveryCommandInRoff) {
    const CliRun run = runCli({"help", "--man"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(".TH TARNWICK\\-CLI 1")) << run.out.substr(0, 80);
    for (const char* command :
         {"apps", "inspect", "plan", "scan", "uninstall", "reset", "clean", "restore"})
        EXPECT_NE(run.out.find(std::string(".SS ") + command + "\n"), std::string::npos) << command;
    EXPECT_NE(run.out.find("\\-\\-sort name"), std::string::npos);
    // A help line starting with "." must not read as a roff request.
    for (const std::string& line : linesOf(run.out))
        if (line.starts_with(".")) {
            // Only these requests may begin a line. Any other line starting with a dot would have
            // come from help text that was not escaped.
            EXPECT_TRUE(line.starts_with(".TH ") || line.starts_with(".SH ") ||
                        line.starts_with(".SS ") || line == ".nf" || line == ".fi" || line == ".PP")
                << line;
        }
}

}  // namespace
}  // namespace tarnwick::testing
