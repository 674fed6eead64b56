/*
 * Runs executeUninstall against a simulated Mac built from a JSON description and checks three
 * things: the report's action lines, its counts, and the whole file tree before and after.
 * editorMac describes an app with caches, a container, preferences, a command-line symlink, launch
 * jobs and privacy grants. editorPlan builds a matching plan in which two selected items are
 * marked for manual removal. Each test compares TreeSnapshots of the root and expects either no
 * difference or exactly the moves into the Trash. The launchd and privacy state files are taken
 * from the actual result through withToolStateOf and then checked by searching their text.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "RemoverTestSupport.h"
#include "TreeSnapshot.h"
#include "core/planner/ArtifactScanner.h"
#include "core/remover/SafetyRemover.h"
#include "core/system/CommandRunner.h"
#include "standin/common/SimulatedState.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using namespace SafetyRemover;
using testing::BuiltMac;
using testing::readText;
using testing::TreeSnapshot;

// Used both in the description and in the plan, so the plan's paths and identifier name items that
// actually exist in the built Mac.
const std::string kApp = "/Applications/Editor.app";
const std::string kBundleID = "com.vendor.editor";

// `extra` is merged with update at the top level, so a key it gives replaces that key's whole
// value. For example, the blocked test's launchJobs replaces all three jobs here.
nlohmann::json editorMac(nlohmann::json extra = nlohmann::json::object()) {
    // com.other.agent is unrelated to the editor and must still be loaded after a real run. The
    // "slow" job's bootout is given its own behaviour in the description.
    nlohmann::json mac = {
        {"apps",
         {{{"path", kApp},
           {"info", {{"CFBundleIdentifier", kBundleID}, {"CFBundleExecutable", "Editor"}}},
           {"executable", "program"},
           {"files", {{{"path", "Contents/Resources/editor-cli"}, {"content", "#!/bin/sh\n"}}}}}}},
        {"files",
         {{{"path", "~/Library/Caches/com.vendor.editor/Cache.db"}, {"content", "cache"}},
          {{"path", "~/Library/Containers/com.vendor.editor/Data/state"}, {"content", "state"}},
          {{"path", "~/Library/Application Support/Editor/doc.txt"}, {"content", "document"}},
          {{"path", "/Library/LaunchDaemons/com.vendor.editor.daemon.plist"},
           {"content", "daemon"}}}},
        {"propertyLists",
         {{{"path", "~/Library/Preferences/com.vendor.editor.plist"},
           {"value", {{"Theme", "dark"}}}}}},
        {"symlinks",
         {{{"path", "/usr/local/bin/editor"},
           {"target", kApp + "/Contents/Resources/editor-cli"}}}},
        {"launchJobs",
         {{{"label", "com.vendor.editor.helper"},
           {"program", kApp + "/Contents/MacOS/Editor"},
           {"loaded", true}},
          {{"label", "com.vendor.editor.slow"}, {"loaded", true}, {"bootout", "slow"}},
          {{"label", "com.other.agent"}, {"loaded", true}}}},
        {"privacyGrants", {{{"client", kBundleID}, {"services", {"Camera"}}}}}};
    mac.update(extra);
    return mac;
}

// Defaults to 4096 bytes and selected. Items marked manual keep that size, and it must not appear
// in bytesReclaimed.
DiscoveredArtifact artifact(const std::string& path, ArtifactCategory category,
                            std::int64_t size = 4096) {
    DiscoveredArtifact a;
    a.path = path;
    a.category = category;
    a.sizeBytes = size;
    a.selected = true;
    return a;
}

// Listed for manual or vendor removal: never acted on, even when passed in.
DiscoveredArtifact manual(DiscoveredArtifact a) {
    a.safetyTier = SafetyTier::manualSystem;
    return a;
}

// Returned by editorPlan and split by structured binding in each test.
struct EditorPlan {
    UninstallPlan plan;
    std::vector<DiscoveredArtifact> selected;
};

// The selected list is deliberately not in the order the report shows: agents come second and
// seventh here but are booted out and moved first. The run's order therefore comes from
// executeUninstall. Tests refer to items by index (0 cache, 1 helper agent, 2 container, 6 slow
// agent, 7 preferences), so reordering this list breaks them.
EditorPlan editorPlan(const BuiltMac& mac) {
    const Host& host = mac.host();
    EditorPlan p;
    p.plan.inspection.appPath = mac.path(kApp);
    p.plan.inspection.bundleID = kBundleID;
    // Each agent plist is reported as 100 bytes and carries its label, which the bootout lines
    // name.
    auto agent = [&](const std::string& label) {
        auto a = artifact(host.homePath("Library/LaunchAgents/" + label + ".plist"),
                          ArtifactCategory::userLaunchAgent, 100);
        a.launchAgentLabel = label;
        return a;
    };
    // A symlink of size 0. It is unlinked rather than moved, so it adds nothing to bytesReclaimed,
    // and the dry run shows it as "Zero KB".
    auto link = artifact(mac.path("/usr/local/bin/editor"), ArtifactCategory::cliSymlink, 0);
    link.isSymlink = true;
    p.selected = {
        artifact(host.homePath("Library/Caches/com.vendor.editor"), ArtifactCategory::userData,
                 8000),
        agent("com.vendor.editor.helper"),
        artifact(host.homePath("Library/Containers/com.vendor.editor"), ArtifactCategory::container,
                 2000),
        link,
        manual(artifact(mac.path("/Library/LaunchDaemons/com.vendor.editor.daemon.plist"),
                        ArtifactCategory::systemLaunchItem)),
        manual(artifact(host.homePath("Library/Application Support/Editor"),
                        ArtifactCategory::systemLibrary)),
        agent("com.vendor.editor.slow"),
        artifact(host.homePath("Library/Preferences/com.vendor.editor.plist"),
                 ArtifactCategory::userData, 300),
        artifact(mac.path(kApp), ArtifactCategory::appBundle, 50000),
    };
    // The plan lists exactly the selected items, the manual ones included, so the manual tier
    // alone keeps those two untouched.
    p.plan.artifacts = p.selected;
    return p;
}

// Strips the root and its separator so a path matches TreeSnapshot keys. For example, root
// "/tmp/m" and "/tmp/m/usr/local/bin/editor" give "usr/local/bin/editor". The path must start with
// the root.
std::string relative(const BuiltMac& mac, const std::string& path) {
    return path.substr(mac.root().size() + 1);
}

// Keeps only action and detail, so whole-vector comparisons ignore paths and success flags, which
// are checked separately.
std::vector<std::pair<std::string, std::string>> actionsOf(const RemovalReport& report) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& line : report.actions) lines.emplace_back(line.action, line.detail);
    return lines;
}

// Everything an uninstall changes besides the moves: launchd's, the privacy
// database's and the preferences' state, taken as they are now.
TreeSnapshot withToolStateOf(TreeSnapshot expected, const BuiltMac& mac,
                             const TreeSnapshot& after) {
    // Copies each state file's entry from `after` into the expectation when it exists, so the tree
    // diff ignores these files' contents. The callers then check those contents by text search
    // instead.
    for (auto statePath : {standin::state::kLoadedLaunchJobs, standin::state::kPrivacyGrants}) {
        const std::string path = relative(mac, mac.path(std::string(statePath)));
        if (after.contains(path)) expected = expected.withEntry(path, after.at(path));
    }
    return expected;
}

// The first option is dry run (see the blocked test's loop), so false here means a real run.
TEST(ExecuteUninstall, RunsInItsFixedOrderAndMovesExactlyTheSelectedItems) {
    BuiltMac mac(editorMac());
    const Host& host = mac.host();
    auto [plan, selected] = editorPlan(mac);
    const auto before = TreeSnapshot::take(mac.root());

    const auto report = executeUninstall(host, plan, selected, {false, false, true, true});
    const std::string uid = std::to_string(::getuid());
    // Both bootouts precede every move, and the manual daemon plist and Application Support folder
    // never appear. The privacy reset comes before the bundle's move, and the defaults step comes
    // last.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Launchctl Bootout", "Unloaded com.vendor.editor.helper (verified exit=113)"},
        {"Launchctl Bootout", "Unloaded com.vendor.editor.slow (verified exit=113)"},
        {"Move to Trash", "Moved to Trash (com.vendor.editor.helper.plist)"},
        {"Move to Trash", "Moved to Trash (com.vendor.editor.slow.plist)"},
        {"Move to Trash", "Moved to Trash (com.vendor.editor)"},
        {"Move to Trash", "Moved to Trash (com.vendor HH-mm-ss.editor)"},  // checked below
        {"Unlink Symlink", "Removed symlink only (target untouched)"},
        {"Move to Trash", "Moved to Trash (com.vendor.editor.plist)"},
        {"tccutil reset All", "Reset TCC privacy grants for com.vendor.editor"},
        {"Move to Trash", "Moved to Trash (Editor.app)"},
        // Its file is in the Trash already; on a Mac the daemon's cache is what goes.
        {"defaults delete", "Domain already absent"},
    };
    auto actual = actionsOf(report);
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    // The container's Trash name carries a stamp of three digit pairs. It is captured for the tree
    // check below, then overwritten with the expected placeholder so the full comparison can pass.
    std::smatch stamped;
    ASSERT_TRUE(
        std::regex_match(actual[5].second, stamped,
                         std::regex(R"(Moved to Trash \((com\.vendor \d\d-\d\d-\d\d\.editor)\))")))
        << actual[5].second;
    const std::string containerName = stamped[1].str();
    actual[5].second = expected[5].second;
    EXPECT_EQ(actual, expected);
    for (const auto& line : report.actions) EXPECT_TRUE(line.succeeded) << line.action;
    EXPECT_TRUE(report.allSucceeded());
    // Six moves plus the unlinked symlink are verified absent, giving 7.
    EXPECT_EQ(report.verifiedAbsentCount, 7);
    // Sums the moved items' sizes: 100 + 100 + 8000 + 2000 + 300 + 50000 = 60500. The symlink's 0
    // and the two manual items' 4096 each are left out.
    EXPECT_EQ(report.bytesReclaimed, 100 + 100 + 8000 + 2000 + 300 + 50000);
    EXPECT_TRUE(report.lingeringPaths.empty());

    // The whole Mac: the moved items in the Trash under the reported names,
    // byte-identical; the link gone; the two agents unloaded and the grants
    // reset; nothing else.
    const auto after = TreeSnapshot::take(mac.root());
    // Relative to the root, matching the snapshot keys.
    const std::string trash = "Users/alex/.Trash/";
    // Each move uses the name the report gave, with the stamped name for the container. The link
    // is removed rather than moved, and its target inside the bundle travels with Editor.app.
    auto expectedTree =
        before.withMoved(relative(mac, selected[1].path), trash + "com.vendor.editor.helper.plist")
            .withMoved(relative(mac, selected[6].path), trash + "com.vendor.editor.slow.plist")
            .withMoved(relative(mac, selected[0].path), trash + "com.vendor.editor")
            .withMoved(relative(mac, selected[2].path), trash + containerName)
            .withMoved(relative(mac, selected[7].path), trash + "com.vendor.editor.plist")
            .withMoved(relative(mac, mac.path(kApp)), trash + "Editor.app")
            .withRemoved("usr/local/bin/editor");
    EXPECT_EQ(TreeSnapshot::differences(withToolStateOf(expectedTree, mac, after), after), "");
    // The helper job must be unloaded while the unrelated agent stays loaded, and no grant may
    // still name the bundle.
    const std::string jobs = readText(mac.path(std::string(standin::state::kLoadedLaunchJobs)));
    EXPECT_EQ(jobs.find("com.vendor.editor.helper"), std::string::npos) << jobs;
    EXPECT_NE(jobs.find("com.other.agent"), std::string::npos) << jobs;
    const std::string grants = readText(mac.path(std::string(standin::state::kPrivacyGrants)));
    EXPECT_EQ(grants.find(kBundleID), std::string::npos) << grants;
}

// With dry run on, every step is logged but nothing in the tree, counts or bytes changes.
TEST(ExecuteUninstall, ADryRunLogsEveryStepAndChangesNothing) {
    BuiltMac mac(editorMac());
    auto [plan, selected] = editorPlan(mac);
    const auto before = TreeSnapshot::take(mac.root());

    const auto report = executeUninstall(mac.host(), plan, selected, {true, false, true, true});
    const std::string domain = "gui/" + std::to_string(::getuid());
    // Sizes are shown with 1000 bytes to the KB (8000 gives "8 KB", 50000 gives "50 KB"). Under
    // 1000 they are shown as bytes, and 0 as "Zero KB". Bootouts name the gui domain of the
    // current user id.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Dry-Run Bootout", "Would run launchctl bootout " + domain + "/com.vendor.editor.helper"},
        {"Dry-Run Bootout", "Would run launchctl bootout " + domain + "/com.vendor.editor.slow"},
        {"Dry-Run Move to Trash", "Passed Step 11 safety checks (100 bytes)"},
        {"Dry-Run Move to Trash", "Passed Step 11 safety checks (100 bytes)"},
        {"Dry-Run Move to Trash", "Passed Step 11 safety checks (8 KB)"},
        {"Dry-Run Move to Trash", "Passed Step 11 safety checks (2 KB)"},
        {"Dry-Run Unlink", "Passed Step 11 safety checks (Zero KB)"},
        {"Dry-Run Move to Trash", "Passed Step 11 safety checks (300 bytes)"},
        {"Dry-Run tccutil reset", "Would run tccutil reset All com.vendor.editor"},
        {"Dry-Run Move to Trash", "Passed Step 11 safety checks (50 KB)"},
        {"Dry-Run defaults delete", "Would run defaults delete com.vendor.editor"},
    };
    EXPECT_EQ(actionsOf(report), expected);
    // Nothing is reclaimed or verified, and the tree is identical to before.
    EXPECT_EQ(report.bytesReclaimed, 0);
    EXPECT_EQ(report.verifiedAbsentCount, 0);
    EXPECT_TRUE(report.lingeringPaths.empty());
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

TEST(ExecuteUninstall, StopsOnBlockersRunningProcessesAndAFailedBootoutBeforeTouchingAnything) {
    // Replaces all launch jobs: the helper is loaded and its bootout fails, while the slow job is
    // not loaded at all.
    BuiltMac mac(editorMac(
        {{"launchJobs",
          {{{"label", "com.vendor.editor.helper"}, {"loaded", true}, {"bootout", "fails"}},
           {{"label", "com.vendor.editor.slow"}}}}}));
    auto [plan, selected] = editorPlan(mac);
    const auto before = TreeSnapshot::take(mac.root());

    // Both blockers are joined with "; " into one Blocker Check line whose path is the app. No
    // other step runs in either mode.
    plan.blockers.emplace_back(BlockerKind::kernelExtension, "Kernel extension", "Remove it first");
    plan.blockers.emplace_back(BlockerKind::builtInUninstaller, "Vendor uninstaller", "Use it");
    for (bool dryRun : {true, false}) {
        const auto blocked =
            executeUninstall(mac.host(), plan, selected, {dryRun, false, true, true});
        ASSERT_EQ(blocked.actions.size(), 1u);
        EXPECT_EQ(blocked.actions[0].action, "Blocker Check");
        EXPECT_EQ(blocked.actions[0].detail, "Blocked: Kernel extension; Vendor uninstaller");
        EXPECT_EQ(blocked.actions[0].path, mac.path(kApp));
        EXPECT_FALSE(blocked.allSucceeded());
    }

    // The application running: nothing happens, the process is reported.
    plan.blockers.clear();
    // Spawns the bundle's own executable so that a process is running from the app.
    const std::string executable = mac.path(kApp) + "/Contents/MacOS/Editor";
    pid_t pid = 0;
    char* const argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv, environ), 0);
    // Polls up to 100 times at 10 ms (about one second) until the process's executable can be
    // read, then waits a little longer.
    for (int i = 0; i < 100 && testing::executableOfProcess(pid).empty(); ++i) ::usleep(10000);
    ::usleep(50000);  // exec has replaced the image
    // The child is killed and reaped before the assertions, so a failed assertion cannot leave it
    // running.
    const auto running = executeUninstall(mac.host(), plan, selected, {false, false, true, true});
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // A running app yields one Process Check line naming the PID, and that PID is listed in
    // lingeringProcesses.
    ASSERT_EQ(running.actions.size(), 1u);
    EXPECT_EQ(running.actions[0].action, "Process Check");
    EXPECT_EQ(running.actions[0].detail, "App still running (PID " + std::to_string(pid) +
                                             "). Quit it normally before uninstalling.");
    ASSERT_EQ(running.lingeringProcesses.size(), 1u);
    EXPECT_EQ(running.lingeringProcesses[0].pid, pid);
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");

    // A bootout that does not take: stop before any file moves.
    const auto stuck = executeUninstall(mac.host(), plan, selected, {false, false, true, true});
    ASSERT_EQ(stuck.actions.size(), 1u) << stuck.actions.back().detail;
    EXPECT_EQ(stuck.actions[0].action, "Launchctl Bootout");
    EXPECT_FALSE(stuck.actions[0].succeeded);
    EXPECT_EQ(stuck.actions[0].detail,
              "Bootout failed (rc=5, verify rc=0); stopping before deleting files");
    EXPECT_EQ(stuck.lingeringPaths, std::vector<std::string>{selected[1].path});
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

// A launchctl that did not answer has not said the job is gone, even when the
// signal that ended it is numbered like the status for "No such process".
TEST(ExecuteUninstall, ALaunchctlThatGaveNoAnswerStopsBeforeAnyFileMoves) {
    // launchctl is replaced by a script that ends itself with SIGQUIT, so launchctl gives no exit
    // status at all.
    BuiltMac mac(editorMac());
    auto [plan, selected] = editorPlan(mac);
    const std::string launchctl = mac.path("/bin/launchctl");
    fs::remove(launchctl);
    std::ofstream(launchctl) << "#!/bin/sh\nkill -s QUIT $$\n";
    ::chmod(launchctl.c_str(), 0755);
    const auto before = TreeSnapshot::take(mac.root());

    const auto report = executeUninstall(mac.host(), plan, selected, {false, false, true, true});
    // The failure is reported as a Launchctl Check, not a bootout, and the helper's plist is
    // listed as lingering.
    ASSERT_EQ(report.actions.size(), 1u) << report.actions.back().detail;
    EXPECT_EQ(report.actions[0].action, "Launchctl Check");
    EXPECT_FALSE(report.actions[0].succeeded);
    EXPECT_EQ(report.actions[0].detail,
              "launchctl did not answer (3); stopping before deleting files");
    EXPECT_EQ(report.lingeringPaths, std::vector<std::string>{selected[1].path});
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

TEST(ExecuteUninstall, ToolAnswersForGoneDomainsAndAppleIdentifiersAndLingeringPaths) {
    // No grants and no preferences: tccutil does not know the identifier once
    // the bundle is gone from LaunchServices; defaults finds no domain.
    BuiltMac mac(
        nlohmann::json{{"files",
                        {{{"path", "~/Library/Caches/com.vendor.gone/a"}, {"content", "a"}},
                         {{"path", "~/Library/Caches/com.apple.thing/a"}, {"content", "a"}}}}});
    // Only the inspection is filled in. No bundle exists at that path, and no grants or
    // preferences were built.
    UninstallPlan plan;
    plan.inspection.appPath = mac.path("/Applications/Gone.app");
    plan.inspection.bundleID = "com.vendor.gone";
    const std::string cache = mac.host().homePath("Library/Caches/com.vendor.gone");
    // Only the cache is selected, so the preferences plist is never moved in this run.
    std::vector<DiscoveredArtifact> selected{artifact(cache, ArtifactCategory::userData)};

    // Recreated after its move, before verification.
    const ProgressObserver recreate = [&](const ProgressUpdate& update) {
        if (update.phase == "Verifying") fs::create_directories(cache);
    };
    const auto report =
        executeUninstall(mac.host(), plan, selected, {false, false, true, true}, recreate);
    // tccutil reports the identifier as already unregistered, and defaults is not flushed because
    // the preferences plist was not moved.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Move to Trash", "Moved to Trash (com.vendor.gone)"},
        {"tccutil reset All", "Bundle already unregistered in LaunchServices (nothing to reset)"},
        {"defaults delete",
         "Not flushed: this run did not move ~/Library/Preferences/com.vendor.gone.plist to the "
         "Trash"},
    };
    EXPECT_EQ(actionsOf(report), expected);
    EXPECT_EQ(report.lingeringPaths, std::vector<std::string>{cache});
    EXPECT_EQ(report.verifiedAbsentCount, 0);
    // A lingering path alone makes the report unsuccessful, and nothing counts as verified absent.
    EXPECT_FALSE(report.allSucceeded());

    // With an identifier in the com.apple namespace written in mixed case and nothing selected,
    // the run reports no action at all.
    plan.inspection.bundleID = "COM.Apple.Thing";
    const auto apple = executeUninstall(mac.host(), plan, {}, {false, false, true, true});
    EXPECT_TRUE(apple.actions.empty());
}

// The application's own items in root's folders go under one administrator
// prompt, between its data and its bundle, its daemon booted out first; what the
// plan lists for manual removal stays. A cancelled prompt leaves them in place
// and says so.
TEST(ExecuteUninstall, ItsOwnSystemItemsGoUnderOneAdministratorPrompt) {
    TARNWICK_REQUIRE(testing::setuidRootUnavailable());
    // The description's adminPrompt key sets how the simulated administrator prompt answers. The
    // whole Mac is rebuilt for each answer.
    for (const std::string answer : {"approve", "cancel"}) {
        SCOPED_TRACE(answer);
        // The bundle sits in the user's own Applications folder, so it and the cache move without
        // elevation while the system items need the prompt.
        const std::string app = "/Users/alex/Applications/Editor.app";
        BuiltMac mac(nlohmann::json{
            {"apps",
             {{{"path", app},
               {"info", {{"CFBundleIdentifier", kBundleID}, {"CFBundleExecutable", "Editor"}}}}}},
            {"files",
             {{{"path", "~/Library/Caches/com.vendor.editor/Cache.db"}, {"content", "cache"}},
              {{"path", "/Library/PrivilegedHelperTools/com.vendor.editor.helper"},
               {"content", "helper"}},
              {{"path", "/Library/Application Support/Editor/data.bin"}, {"content", "data"}},
              {{"path", "/Library/Frameworks/Editor.framework/Editor"}, {"content", "lib"}}}},
            {"launchJobs",
             {{{"label", "com.vendor.editor.helper"},
               {"scope", "daemons"},
               {"program", "/Library/PrivilegedHelperTools/com.vendor.editor.helper"},
               {"loaded", true}}}},
            {"adminPrompt", answer}});
        // The plan comes from ArtifactScanner, and the selection is whatever the scanner marked
        // selected, so this checks the scanner's own choices.
        testing::prepareForUnprivilegedUser(mac);
        testing::startPromptLog(mac);
        const UninstallPlan plan = ArtifactScanner::buildUninstallPlan(mac.host(), mac.path(app));
        std::vector<DiscoveredArtifact> selected;
        for (const auto& a : plan.artifacts)
            if (a.selected) selected.push_back(a);
        const auto before = TreeSnapshot::take(mac.root());

        const bool approved = answer == "approve";
        // Runs as an unprivileged user. The lambda returns an empty string on success, or the
        // reason followed by every report line.
        const auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
            // Exactly three items need elevation: the privileged helper, the Application Support
            // folder and the daemon's plist, matching the moves expected below.
            if (adminMoveCount(selected) != 3) return "three items to elevate expected";
            const auto report = executeUninstall(mac.host(), plan, selected, {});
            std::string text, wrong;
            int elevated = 0;
            for (const auto& line : report.actions) {
                text += line.action + " " + line.path + ": " + line.detail + "\n";
                if (line.action != "Move to Trash (Admin)") continue;
                ++elevated;
                // Each elevated move's success must equal the answer. A cancelled move must also
                // carry the exact cancellation message.
                if (line.succeeded != approved ||
                    (!approved && line.detail != "Administrator authentication canceled by user."))
                    wrong = "unexpected elevated move";
            }
            if (elevated != 3) wrong = "three elevated moves expected";
            // "launchctl print" exits 0 while the daemon is loaded. Approval must unload it, and
            // cancelling must leave it loaded.
            const bool daemonLoaded =
                CommandRunner::run(mac.path("/bin/launchctl"),
                                   {"print", "system/com.vendor.editor.helper"}, 10)
                    .exitCode == 0;
            if (daemonLoaded == approved) wrong = "the daemon's job was left as it was";
            if (report.allSucceeded() != approved) wrong = "the report hides the outcome";
            return wrong.empty() ? std::string() : wrong + ":\n" + text;
        });
        ASSERT_TRUE(outcome.passed) << outcome.message;

        // All three elevated moves share a single prompt, whichever answer it gets.
        EXPECT_EQ(testing::promptLog(mac).size(), 1u);
        const auto after = TreeSnapshot::take(mac.root());
        const std::string trash = "Users/alex/.Trash/";
        // The cache and the bundle move regardless of the answer, and the system items move only
        // when approved.
        auto expected = before
                            .withMoved("Users/alex/Library/Caches/com.vendor.editor",
                                       trash + "com.vendor.editor")
                            .withMoved("Users/alex/Applications/Editor.app", trash + "Editor.app");
        if (approved)
            expected = expected
                           .withMoved("Library/PrivilegedHelperTools/com.vendor.editor.helper",
                                      trash + "com.vendor.editor.helper")
                           .withMoved("Library/Application Support/Editor", trash + "Editor")
                           .withMoved("Library/LaunchDaemons/com.vendor.editor.helper.plist",
                                      trash + "com.vendor.editor.helper.plist");
        // Entries under the simulated Mac's state folder are taken as they are, so tool state is
        // ignored in the diff.
        for (const auto& [path, entry] : after.entries())
            if (path.starts_with("private/var/db/SimulatedMac/"))
                expected = expected.withEntry(path, entry);
        EXPECT_EQ(TreeSnapshot::differences(expected, after), "");
        // The framework is not among the elevated moves and must remain in both cases.
        EXPECT_TRUE(after.contains("Library/Frameworks/Editor.framework/Editor"));
    }
}

}  // namespace
}  // namespace tarnwick
