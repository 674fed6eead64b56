// Elevation for real: the library runs as an unprivileged user against an
// osascript stand-in that holds root (a setuid-root copy inside the test's own
// simulated Mac), so only the administrator script can move root's items.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "RemoverTestSupport.h"
#include "TreeSnapshot.h"
#include "core/remover/SafetyRemover.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using namespace SafetyRemover;
using testing::artifact;
using testing::BuiltMac;
using testing::TreeSnapshot;

// Each name would do harm if it were spliced into a shell or script instead of passed literally:
// quotes, both forms of command substitution, an embedded newline, a leading dash that reads as an
// option, and command separators. "Editor.app" is the plain control. If a touch ran, it would
// leave PWNED or PWNED2, which the test looks for at its end.
const std::vector<std::string> kAwkwardNames{"Editor.app",         "Quote's \"Double\".app",
                                             "$(touch PWNED).app", "`touch PWNED2`.app",
                                             "new\nline.app",      "-rf.app",
                                             "semi;colon && x.app"};

// Gives each name its own bundle holding an Info.plist whose content is the name, so every moved
// item stays tellable from the rest. adminPrompt sets how the simulated administrator prompt
// answers; these tests use "approve", "cancel" and "hang".
nlohmann::json macWithApps(const std::string& prompt) {
    nlohmann::json files = nlohmann::json::array();
    for (const auto& name : kAwkwardNames)
        files.push_back(
            {{"path", "/Applications/" + name + "/Contents/Info.plist"}, {"content", name}});
    return {{"files", files}, {"adminPrompt", prompt}};
}

TEST(AdminMove, MovesRootsItemsOnlyThroughTheScriptWithEveryNameIntact) {
    TARNWICK_REQUIRE(testing::setuidRootUnavailable());
    BuiltMac mac(macWithApps("approve"));
    // From here on, /Applications and its bundles stay root's while the home is the unprivileged
    // user's. A plain move of a bundle therefore fails, and the administrator move is the only
    // path that can succeed.
    testing::prepareForUnprivilegedUser(mac);
    // The baseline is taken after ownership changes and before the child runs, so the comparison
    // covers exactly what the moves did, owners included.
    const auto before = TreeSnapshot::take(mac.root());

    // The lambda runs as the unprivileged user. An empty string means pass; any other string names
    // the first failing bundle and becomes outcome.message.
    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        for (const auto& name : kAwkwardNames) {
            // The last argument is the time limit for the move; the prompt approves here, so 20
            // leaves plenty of room.
            const auto line = moveToTrash(mac.host(), mac.path("/Applications/" + name), true, 20);
            // The detail carries the Trash name. It must equal the original name exactly, so
            // neither quoting nor a clash rename may have altered it.
            if (line.action != "Move to Trash (Admin)" || !line.succeeded ||
                line.detail != "Moved to Trash with admin privileges (" + name + ")")
                return name + ": " + line.action + " / " + line.detail;
        }
        return {};
    });
    ASSERT_TRUE(outcome.passed) << outcome.message;

    auto expected = before;
    for (const auto& name : kAwkwardNames)
        // A rename and nothing else: root's items stay root's.
        expected = expected.withMoved("Applications/" + name, "Users/alex/.Trash/" + name);
    // An empty difference text means the tree matches the expectation entry for entry.
    EXPECT_EQ(TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root())), "");
    // These are relative paths, so they look in the current folder, where a name run as a command
    // would have made its file.
    EXPECT_FALSE(fs::exists("PWNED"));
    EXPECT_FALSE(fs::exists("PWNED2"));
}

TEST(AdminMove, ACancelledOrUnansweredPromptLeavesTheItemInPlace) {
    TARNWICK_REQUIRE(testing::setuidRootUnavailable());
    // Named copies, not structured bindings: a lambda below uses them, and Apple's
    // clang before 16 cannot capture a binding.
    for (const auto& answer : {std::pair<std::string, std::string>{
                                   "cancel", "Administrator authentication canceled by user."},
                               {"hang", "Admin move to Trash failed (exit 15)"}}) {
        const std::string& prompt = answer.first;
        const std::string& detail = answer.second;
        // Each answer gets a fresh Mac, so one run's state cannot leak into the other.
        BuiltMac mac(macWithApps(prompt));
        testing::prepareForUnprivilegedUser(mac);
        const auto before = TreeSnapshot::take(mac.root());
        auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
            // A short limit only where the prompt is left open: a slow machine must not
            // turn a cancelled prompt into a timed-out one.
            const auto line = moveToTrash(mac.host(), mac.path("/Applications/Editor.app"), true,
                                          prompt == "hang" ? 1.0 : 60.0);
            // Both failures must come from the administrator path with the exact text: the
            // system's cancellation message for "cancel", and the failed move's exit text once the
            // one-second limit ends the open "hang" prompt.
            if (line.action != "Move to Trash (Admin)" || line.succeeded || line.detail != detail)
                return line.action + " / " + line.detail;
            return {};
        });
        EXPECT_TRUE(outcome.passed) << prompt << ": " << outcome.message;
        // The snapshot is unchanged in either case, so a refused or timed-out prompt moved
        // nothing. The prompt is streamed in to label which answer failed.
        EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "") << prompt;
    }
}

// Only the bundle may be elevated; a leftover that needs root fails with the
// system's text, and the user's own data simply moves.
TEST(AdminMove, AnUninstallElevatesTheBundleOnly) {
    TARNWICK_REQUIRE(testing::setuidRootUnavailable());
    // Three items: the bundle, a cache the user owns after preparation, and a log folder handed
    // back to root below.
    BuiltMac mac(nlohmann::json{
        {"files",
         {{{"path", "/Applications/Editor.app/Contents/Info.plist"}, {"content", "editor"}},
          {{"path", "~/Library/Caches/com.vendor.editor/Cache.db"}, {"content", "cache"}},
          {{"path", "~/Library/Logs/Editor/root.log"}, {"content", "root's"}}}}});
    testing::prepareForUnprivilegedUser(mac);
    const std::string rootOwned = mac.host().homePath("Library/Logs/Editor");
    // The home was given to the unprivileged user. Returning this one folder to root makes it a
    // leftover the user cannot move, and elevation is not offered for it.
    testing::changeOwnerTree(rootOwned, 0, 0);
    const auto before = TreeSnapshot::take(mac.root());

    UninstallPlan plan;
    plan.inspection.appPath = mac.path("/Applications/Editor.app");
    plan.inspection.bundleID = "com.vendor.editor";
    // The order of selection is the order of report lines the expectation below checks: root's
    // log, then the cache, then the bundle.
    const std::vector<DiscoveredArtifact> selected{
        artifact(rootOwned, ArtifactCategory::userData, 10),
        artifact(mac.host().homePath("Library/Caches/com.vendor.editor"),
                 ArtifactCategory::userData, 10),
        artifact(plan.inspection.appPath, ArtifactCategory::appBundle, 10)};

    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        const auto report =
            executeUninstall(mac.host(), plan, selected, {false, false, false, false});
        // The cache's detail names its Trash name, com.vendor.editor. Only the bundle line carries
        // the (Admin) action.
        const std::vector<std::tuple<std::string, bool, std::string>> expected{
            {"Move to Trash", false,
             "\u201CEditor\u201D couldn\u2019t be moved to the Trash because you don\u2019t have "
             "permission to access it."},
            {"Move to Trash", true, "Moved to Trash (com.vendor.editor)"},
            {"Move to Trash (Admin)", true, "Moved to Trash with admin privileges (Editor.app)"}};
        std::vector<std::tuple<std::string, bool, std::string>> actual;
        for (const auto& line : report.actions)
            actual.emplace_back(line.action, line.succeeded, line.detail);
        if (actual != expected) {
            std::string text;
            for (const auto& [a, s, d] : actual) text += a + " / " + d + "\n";
            return "unexpected report:\n" + text;
        }
        // Two items verified absent: the cache and the bundle. Bytes reclaimed add only their
        // sizes, 10 + 10 = 20; the failed log's 10 is not counted.
        if (report.verifiedAbsentCount != 2 || report.bytesReclaimed != 20) return "wrong totals";
        return {};
    });
    ASSERT_TRUE(outcome.passed) << outcome.message;
    // The log folder is absent from the expectation: it must stay in place, still root's.
    const auto expected = before
                              .withMoved("Users/alex/Library/Caches/com.vendor.editor",
                                         "Users/alex/.Trash/com.vendor.editor")
                              .withMoved("Applications/Editor.app", "Users/alex/.Trash/Editor.app");
    EXPECT_EQ(TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root())), "");
}

}  // namespace
}  // namespace tarnwick
