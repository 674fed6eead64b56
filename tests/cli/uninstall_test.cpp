// `uninstall` end to end on small simulated Macs: the preview, the questions,
// the report, and the whole Mac before and after.

#include <gtest/gtest.h>

#include <regex>

#include "BuiltMac.h"
#include "CliRun.h"
#include "RemovalHistory.h"
#include "TreeSnapshot.h"

namespace tarnwick::testing {
namespace {

using nlohmann::json;

// Two apps. Editor has caches, a container, a preference plist, a loaded agent whose program lies
// inside its bundle, and a daemon. Driver embeds a kext. A framework under /Library carries
// Editor's name.
json editorMac() {
    return {{"apps",
             {{{"path", "/Applications/Editor.app"},
               {"info",
                {{"CFBundleIdentifier", "com.vendor.editor"}, {"CFBundleExecutable", "Editor"}}}},
              {{"path", "/Applications/Driver.app"},
               {"info", {{"CFBundleIdentifier", "com.vendor.driver"}}},
               {"embedded",
                {{{"path", "Contents/Library/Extensions/Driver.kext"},
                  {"info", {{"CFBundleIdentifier", "com.vendor.driver.kext"}}}}}}}}},
            {"files",
             {{{"path", "~/Library/Caches/com.vendor.editor/Cache.db"}, {"content", "cache"}},
              {{"path", "~/Library/Containers/com.vendor.editor/Data/state"}, {"content", "state"}},
              {{"path", "~/Library/Caches/com.vendor.driver/x"}, {"content", "x"}},
              {{"path", "/Library/Frameworks/Editor.framework/Editor"}, {"content", "lib"}}}},
            {"propertyLists",
             {{{"path", "~/Library/Preferences/com.vendor.editor.plist"},
               {"value", {{"Theme", "dark"}}}}}},
            {"launchJobs",
             {{{"label", "com.vendor.editor.helper"},
               {"program", "/Applications/Editor.app/Contents/MacOS/Editor"},
               {"loaded", true}},
              {{"label", "com.vendor.editor.daemon"}, {"scope", "daemons"}}}}};
}

// Turns an absolute path on the simulated Mac into the root-relative key the snapshots use, by
// dropping the root and the slash after it: root "/tmp/m" and "/tmp/m/Applications/X" give
// "Applications/X". The path must start with the root.
std::string relative(const BuiltMac& mac, const std::string& path) {
    return path.substr(mac.root().size() + 1);
}

TEST(CliUninstall, ADryRunShowsThePlanAndChangesNothing) {
    BuiltMac mac(editorMac());
    const auto before = TreeSnapshot::take(mac.root());
    const CliRun run =
        runCli({"--root", mac.root(), "uninstall", "/Applications/Editor.app", "--dry-run"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Selected: "), std::string::npos) << run.out;
    // The loaded agent would be unloaded before anything moves.
    EXPECT_NE(run.out.find("Dry-Run Bootout"), std::string::npos) << run.out;
    // Its daemon goes with it, booted out and moved with administrator rights.
    EXPECT_NE(run.out.find("1 system item(s) will use a single macOS administrator prompt."),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Dry-Run Move to Trash (Admin)  /Library/LaunchDaemons/"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Dry-Run Move to Trash  /Applications/Editor.app"), std::string::npos)
        << run.out;
    // A dry run must leave every entry of the tree as it was.
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

TEST(CliUninstall, MovesTheSelectedItemsToTheTrashAndReportsThem) {
    BuiltMac mac(editorMac());
    const auto before = TreeSnapshot::take(mac.root());
    // The container is excluded so the test can check that an excluded item stays in place.
    const CliRun run =
        runCli({"--root", mac.root(), "uninstall", "/Applications/Editor.app", "--yes", "--json",
                "--exclude", "~/Library/Containers/com.vendor.editor"});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const auto report = run.json();
    EXPECT_EQ(report["allSucceeded"], true);
    EXPECT_TRUE(report["lingeringPaths"].empty());

    // The whole Mac: every moved item in the Trash under the reported name (its
    // daemon's plist with administrator rights), the agent unloaded, the excluded
    // container and the framework untouched, nothing else.
    auto expected = before;
    std::vector<std::string> actions;
    for (const auto& line : report["actions"]) {
        actions.push_back(line["action"]);
        std::smatch name;
        const std::string detail = line["detail"];
        // Captures the Trash name from the parentheses, with or without the administrator wording:
        // "Moved to Trash (Editor.app)" gives Editor.app, which is expected under
        // Users/alex/.Trash/. Details that do not match, such as the bootout and defaults delete
        // lines, move nothing in expected.
        if (std::regex_match(detail, name,
                             std::regex(R"(Moved to Trash (?:with admin privileges )?\((.*)\))")))
            expected = expected.withMoved(relative(mac, line["path"]),
                                          "Users/alex/.Trash/" + name[1].str());
    }
    // The exact order: the bootout comes before every move, and defaults delete comes last.
    EXPECT_EQ(actions, (std::vector<std::string>{
                           "Launchctl Bootout", "Move to Trash", "Move to Trash", "Move to Trash",
                           "Move to Trash (Admin)", "Move to Trash", "defaults delete"}));
    // The container really existed, so its staying put proves the exclusion worked.
    EXPECT_TRUE(before.contains("Users/alex/Library/Containers/com.vendor.editor"));
    const auto after = TreeSnapshot::take(mac.root());
    const std::string jobs = "private/var/db/SimulatedMac/LoadedJobs.plist";
    // The bootout is expected to rewrite this file, so expected takes its contents from after
    // instead of spelling them out.
    expected = expected.withEntry(jobs, after.at(jobs));
    expected = withHistoryFrom(expected, after, "Users/alex");
    EXPECT_EQ(TreeSnapshot::differences(expected, after), "");
    EXPECT_FALSE(after.contains("Applications/Editor.app"));
    EXPECT_TRUE(after.contains("Users/alex/.Trash/Editor.app"));
}

TEST(CliUninstall, RefusesWithoutATerminalOrForItemsItMustNotSelect) {
    BuiltMac mac(editorMac());
    const auto before = TreeSnapshot::take(mac.root());
    const std::string app = "/Applications/Editor.app";

    // Without --yes and without a terminal to ask on, the run refuses with status 2.
    const CliRun asked = runCli({"--root", mac.root(), "uninstall", app});
    EXPECT_EQ(asked.exitCode, 2);
    EXPECT_NE(asked.err.find("pass --yes"), std::string::npos) << asked.err;

    // An item that only manual or vendor removal may take cannot be included; this is a usage
    // error, not a partial run.
    const CliRun manual = runCli({"--root", mac.root(), "uninstall", app, "--yes", "--include",
                                  "/Library/Frameworks/Editor.framework"});
    EXPECT_EQ(manual.exitCode, 2) << manual.out;
    EXPECT_NE(manual.err.find("manual or vendor removal only"), std::string::npos) << manual.err;

    // Excluding a path that is not in the plan is also a usage error.
    const CliRun unknown =
        runCli({"--root", mac.root(), "uninstall", app, "--yes", "--exclude", "/nowhere"});
    EXPECT_EQ(unknown.exitCode, 2);

    // Blockers stop the run: which ones and the way on instead of the selection,
    // exit 1, nothing moved.
    const CliRun blocked = runCli({"--root", mac.root(), "uninstall", "Driver", "--yes"});
    EXPECT_EQ(blocked.exitCode, 1);
    // The whole output is fixed text, including the root, so the suggested command can be copied
    // as it stands.
    EXPECT_EQ(blocked.out,
              "Driver (com.vendor.driver)\n"
              "  /Applications/Driver.app\n"
              "\n"
              "Not uninstalled: 1 blocker stands in the way of removing Driver.\n"
              "  ! Embedded Kernel Extension (.kext): Contents/Library/Extensions/Driver.kext\n"
              "    Use the vendor uninstaller to unload and remove the kext cleanly.\n"
              "\n"
              "Follow the vendor's removal steps first (see each blocker above).\n"
              "Then, to move what is left to the Trash regardless of the blockers:\n"
              "  tarnwick-cli --root " +
                  mac.root() +
                  " uninstall Driver --allow-blockers\n"
                  "Nothing was changed.\n");
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

TEST(CliUninstall, OnASystemThatIsNoMacRemovesNothing) {
    // Without --root the command works on the running system itself, which the test expects not to
    // be macOS, so it stops with status 2 before removing anything.
    const CliRun run = runCli({"uninstall", "/Applications/Anything.app", "--yes"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("not a Mac"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tarnwick::testing
