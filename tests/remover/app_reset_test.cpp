/*
 * Tests the app reset, which takes an application's own data from an uninstall plan and leaves its
 * installation. Each test builds the editor Mac, asks ArtifactScanner for the plan, and compares
 * TreeSnapshots of the Mac before and after. The first test checks which plan items resetArtifacts
 * selects. The second traces executeReset's moves into the Trash, byte for byte, for both the dry
 * run and the real run. The third shows which blockers and conditions stop the reset and which do
 * not.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "BuiltMac.h"
#include "RemoverTestSupport.h"
#include "SampleMacs.h"
#include "TestPlatform.h"
#include "TreeSnapshot.h"
#include "core/planner/ArtifactScanner.h"
#include "core/remover/SafetyRemover.h"
#include "standin/common/SimulatedState.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using testing::BuiltMac;
using testing::relativeTo;
using testing::TreeSnapshot;

const std::string kApp = testing::kEditorApp;

// An application with data of every kind a reset takes, and things it must leave.
nlohmann::json editorMac() {
    // runnable lets the bundle's executable be spawned in the third test. The extra files cover
    // every kind of data a reset takes, together with a plug-in, a group container and a
    // system-wide folder it must leave.
    return testing::editorMacWith(
        {.runnable = true,
         .commandLineTool = true,
         .helperAgent = true,
         .more = {
             {"files",
              {{{"path", "~/Library/Application Support/Editor/doc.txt"}, {"content", "document"}},
               {{"path", "~/Library/Saved Application State/com.vendor.editor.savedState/w"},
                {"content", "w"}},
               {{"path", "~/Library/Logs/Editor/run.log"}, {"content", "log"}},
               {{"path", "~/Library/Internet Plug-Ins/Editor.plugin/x"}, {"content", "plug-in"}},
               {{"path", "~/Library/Group Containers/group.com.vendor.editor/shared"},
                {"content", "s"}},
               {{"path", "/Library/Application Support/com.vendor.editor/system"},
                {"content", "system"}}}}}});
}

TEST(AppReset, TakesTheAppsOwnDataAndNothingThatBelongsToItsInstallation) {
    BuiltMac mac(editorMac());
    const Host& host = mac.host();
    const UninstallPlan plan = ArtifactScanner::buildUninstallPlan(host, mac.path(kApp));

    std::vector<std::string> taken;
    // Every item the reset returns is already selected; paths are made relative to the Mac so that
    // they compare.
    for (const auto& item : SafetyRemover::resetArtifacts(plan)) {
        EXPECT_TRUE(item.selected);
        taken.push_back(relativeTo(mac, item.path));
    }
    // The order of items is not asserted, so both lists are compared sorted.
    std::sort(taken.begin(), taken.end());
    const std::string home = relativeTo(mac, host.home);
    // Six items, all under the home. The plug-in, the group container and the system folder are
    // absent even though the plan finds data of the app there.
    EXPECT_EQ(taken, (std::vector<std::string>{
                         home + "/Library/Application Support/Editor",
                         home + "/Library/Caches/com.vendor.editor",
                         home + "/Library/Containers/com.vendor.editor",
                         home + "/Library/Logs/Editor",
                         home + "/Library/Preferences/com.vendor.editor.plist",
                         home + "/Library/Saved Application State/com.vendor.editor.savedState",
                     }));
    // What the plan holds besides: the bundle, its agent, its link, a plug-in, shared and system
    // items.
    for (const char* left : {"Applications/Editor.app", "usr/local/bin/editor",
                             "Library/Application Support/com.vendor.editor"})
        EXPECT_TRUE(std::any_of(plan.artifacts.begin(), plan.artifacts.end(),
                                [&](const auto& a) { return relativeTo(mac, a.path) == left; }))
            << left << " should be in the plan, to show the reset leaves it";
}

// The whole Mac after a reset: exactly the data moved into the Trash, byte for
// byte; the bundle, the agent, the link and everything else as they were; and
// nothing beside the Mac touched.
TEST(AppReset, MovesTheDataToTheTrashAndLeavesTheBundleAndEverythingElse) {
    BuiltMac mac(editorMac());
    // A canary beside the Mac, with an unusual mode so that a mode change would show too.
    testing::writeText(mac.scratch() / "canary/file", "canary");
    ::chmod((mac.scratch() / "canary/file").c_str(), 0640);
    // Everything in the scratch area except the Mac itself, so that changes outside the Mac can be
    // detected.
    const auto outsideBefore = TreeSnapshot::take(mac.scratch().path()).withRemoved("mac");
    const UninstallPlan plan = ArtifactScanner::buildUninstallPlan(mac.host(), mac.path(kApp));
    const auto before = TreeSnapshot::take(mac.root());

    // A dry run must report success and leave the tree exactly as it was.
    const RemovalReport dryRun = SafetyRemover::executeReset(mac.host(), plan, {.dryRun = true});
    EXPECT_TRUE(dryRun.allSucceeded());
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");

    const RemovalReport report = SafetyRemover::executeReset(mac.host(), plan, {});
    EXPECT_TRUE(report.allSucceeded());
    // Six verified absences, one for each item resetArtifacts chose in the first test.
    EXPECT_EQ(report.verifiedAbsentCount, 6);
    TreeSnapshot expected = before;
    int moves = 0;
    // Each move line rebuilds the expectation from the report's own source and Trash paths. Every
    // Trash path must sit directly in the home's Trash.
    for (const auto& line : report.actions) {
        EXPECT_NE(line.action, "Launchctl Bootout") << "a reset never unloads the app's agents";
        EXPECT_NE(line.path, mac.path(kApp)) << line.action;
        if (line.action != "Move to Trash") continue;
        ASSERT_TRUE(line.trashedItem);
        EXPECT_EQ(fs::path(line.trashedItem->trashPath).parent_path(),
                  mac.host().homePath(".Trash"));
        expected = expected.withMoved(relativeTo(mac, line.path),
                                      relativeTo(mac, line.trashedItem->trashPath));
        ++moves;
    }
    // Exactly six moves: no line moved anything beyond the reset's items.
    EXPECT_EQ(moves, 6);
    // launchd's own record of loaded jobs is not the Mac's files; it must not have changed either.
    EXPECT_EQ(TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root())), "");
    EXPECT_EQ(TreeSnapshot::differences(
                  outsideBefore, TreeSnapshot::take(mac.scratch().path()).withRemoved("mac")),
              "");
}

TEST(AppReset, StopsWhileTheAppRunsAndForAppleAppsButNotForBlockersOfTheBundle) {
    BuiltMac mac(editorMac());
    UninstallPlan plan = ArtifactScanner::buildUninstallPlan(mac.host(), mac.path(kApp));
    const auto before = TreeSnapshot::take(mac.root());

    // The blocker goes on a copy, so the original plan stays free of it for the later runs.
    UninstallPlan apple = plan;
    apple.blockers.emplace_back(BlockerKind::appleSystemApp, "Apple system app (com.apple.x)", "");
    const auto refused = SafetyRemover::executeReset(mac.host(), apple, {});
    ASSERT_EQ(refused.actions.size(), 1u);
    // A single Blocker Check line: the reset stops before any move.
    EXPECT_EQ(refused.actions[0].action, "Blocker Check");

    const std::string executable = mac.path(kApp) + "/Contents/MacOS/Editor";
    pid_t pid = 0;
    char* const argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv, environ), 0);
    // Polls up to 100 times at 10 ms until the process reports its executable, then waits another
    // 50 ms before the reset looks for it.
    for (int i = 0; i < 100 && testing::executableOfProcess(pid).empty(); ++i) ::usleep(10000);
    ::usleep(50000);
    // The child is killed and reaped before the asserts, so a failed ASSERT cannot leave it
    // running.
    const auto running = SafetyRemover::executeReset(mac.host(), plan, {});
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_EQ(running.actions.size(), 1u);
    EXPECT_EQ(running.actions[0].action, "Process Check");
    // Neither refusal changed the Mac.
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");

    // A vendor uninstaller guards removing the bundle; a reset does not remove it.
    plan.blockers.emplace_back(BlockerKind::builtInUninstaller, "Vendor uninstaller", "Use it");
    const auto reset = SafetyRemover::executeReset(mac.host(), plan, {});
    EXPECT_TRUE(reset.allSucceeded());
    // The bundle is intact while the cache is gone, so the vendor-uninstaller blocker did not stop
    // the reset.
    EXPECT_TRUE(fs::exists(mac.path(kApp) + "/Contents/Resources/editor-cli"));
    EXPECT_FALSE(fs::exists(mac.host().homePath("Library/Caches/com.vendor.editor")));
}

}  // namespace
}  // namespace tarnwick
