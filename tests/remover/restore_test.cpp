// Putting back what a removal moved to the Trash: the whole Mac before and
// after, and every way a report can name something that is not its own item.
#include "core/remover/Restore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "RemoverTestSupport.h"
#include "SampleMacs.h"
#include "TreeSnapshot.h"
#include "core/remover/SafetyRemover.h"
#include "core/remover/TrashedItems.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using namespace SafetyRemover;
using testing::artifact;
using testing::BuiltMac;
using testing::relativeTo;
using testing::TreeSnapshot;

// Relative path of the editor bundle in the simulated Mac; lineFor resolves it with mac.path, and
// the expected details name its last component, Editor.app.
const std::string kApp = testing::kEditorApp;

// A runnable editor whose bundle carries a 20000-byte file, so the recorded bundle size has a
// known floor, plus a Documents file in the home that the tamper cases point the report at.
nlohmann::json editorMac() {
    return testing::editorMacWith({.runnable = true,
                                   .bundleFiles = {{{"path", "Contents/Resources/big.bin"},
                                                    {"content", std::string(20000, 'x')}}},
                                   .more = {{"files",
                                             {{{"path", "~/Documents/secret.txt"},
                                               {"content", "not the user's to lose"}}}}}});
}

// An uninstall of Editor on its own Mac, the tree before it, and its report.
struct Uninstalled {
    // Members initialize in declaration order: the Mac is built, then the before snapshot is
    // taken, then uninstall runs. Declaring report above before would snapshot the tree after the
    // removal.
    BuiltMac mac{editorMac()};
    TreeSnapshot before = TreeSnapshot::take(mac.root());
    RemovalReport report = uninstall();

    // Selects three home data items and then the bundle, so the bundle is the last line of the
    // report and is expected first on restore.
    RemovalReport uninstall() {
        const Host& host = mac.host();
        UninstallPlan plan;
        plan.inspection.appPath = mac.path(kApp);
        plan.inspection.bundleID = "com.vendor.editor";
        const std::vector<DiscoveredArtifact> selected{
            artifact(host.homePath("Library/Caches/com.vendor.editor"), ArtifactCategory::userData),
            artifact(host.homePath("Library/Containers/com.vendor.editor"),
                     ArtifactCategory::container),
            artifact(host.homePath("Library/Preferences/com.vendor.editor.plist"),
                     ArtifactCategory::userData),
            artifact(mac.path(kApp), ArtifactCategory::appBundle)};
        return executeUninstall(host, plan, selected, {false, false, false, false});
    }
    // The removal line that moved `macPath` (a home path when it starts with "~/").
    ItemActionLog& lineFor(const std::string& path) {
        // A path beginning with "~/" is resolved against the simulated home, anything else against
        // the Mac root. The returned reference points into report.actions, so edits through it
        // change the report itself.
        const std::string onDisk =
            path.starts_with("~/") ? mac.host().homePath(path.substr(2)) : mac.path(path);
        for (auto& line : report.actions)
            if (line.path == onDisk) return line;
        // Throwing keeps a misspelled path from silently matching nothing.
        throw std::runtime_error("no line for " + path);
    }
};

// Flattens a restore report into (action, detail) pairs, so a whole report can be compared with
// one expected vector.
std::vector<std::pair<std::string, std::string>> actionsOf(const RestoreReport& report) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& line : report.actions) lines.emplace_back(line.action, line.detail);
    return lines;
}

TEST(Restore, TheMovesRecordWhereEachItemWentAndWhatItWas) {
    Uninstalled u;
    ASSERT_TRUE(u.report.allSucceeded());
    const auto& bundle = u.lineFor(kApp);
    ASSERT_TRUE(bundle.trashedItem);
    // Nothing else is in this Trash, so the bundle keeps its own name there.
    EXPECT_EQ(bundle.trashedItem->trashPath, u.mac.host().homePath(".Trash/Editor.app"));
    EXPECT_EQ(bundle.trashedItem->type, TrashedItemType::folder);
    EXPECT_EQ(bundle.trashedItem->bundleID, "com.vendor.editor");
    // At least 20000 because big.bin alone has that many bytes; the rest of the bundle adds to it.
    EXPECT_GE(bundle.trashedItem->sizeBytes, 20000);
    const auto& preferences = u.lineFor("~/Library/Preferences/com.vendor.editor.plist");
    ASSERT_TRUE(preferences.trashedItem);
    EXPECT_EQ(preferences.trashedItem->type, TrashedItemType::file);
    EXPECT_EQ(preferences.trashedItem->bundleID, std::nullopt);
}

TEST(Restore, PutsEverythingBackExactlyAsItWasAndEmptiesTheTrash) {
    Uninstalled u;
    ASSERT_TRUE(u.report.allSucceeded());
    // Proves the uninstall changed the tree, so the empty difference after restoring is not
    // vacuous.
    ASSERT_NE(TreeSnapshot::differences(u.before, TreeSnapshot::take(u.mac.root())), "");

    const auto restored = restoreFromTrash(u.mac.host(), u.report.actions, false);
    EXPECT_TRUE(restored.allSucceeded());
    // Four: one per artifact selected in uninstall().
    EXPECT_EQ(restored.restoredCount, 4);
    // Last removed first: the bundle returns before the data.
    ASSERT_EQ(restored.actions.size(), 4u);
    // The bundle was selected last, so in reverse order it comes back first.
    EXPECT_EQ(restored.actions[0].path, u.mac.path(kApp));
    EXPECT_EQ(restored.actions[0].action, "Put Back");
    EXPECT_EQ(restored.actions[0].detail, "Put back from the Trash (Editor.app)");
    EXPECT_EQ(TreeSnapshot::differences(u.before, TreeSnapshot::take(u.mac.root())), "");
}

TEST(Restore, ADryRunChecksEverythingAndChangesNothing) {
    Uninstalled u;
    const auto afterUninstall = TreeSnapshot::take(u.mac.root());
    const auto preview = restoreFromTrash(u.mac.host(), u.report.actions, true);
    EXPECT_TRUE(preview.allSucceeded());
    // A preview counts nothing as restored, yet still gives one passing line per item.
    EXPECT_EQ(preview.restoredCount, 0);
    for (const auto& line : preview.actions) EXPECT_EQ(line.action, "Dry-Run Put Back");
    EXPECT_EQ(preview.actions.size(), 4u);
    // Compared with the tree after the uninstall, since nothing may move back.
    EXPECT_EQ(TreeSnapshot::differences(afterUninstall, TreeSnapshot::take(u.mac.root())), "");
}

// Something new at the original path wins: that item stays in the Trash,
// nothing is replaced, the rest goes back.
TEST(Restore, AnOriginalPathTakenAgainIsRefusedAndNothingIsOverwritten) {
    Uninstalled u;
    // A file, which a plain rename would replace without a word.
    const std::string preferences =
        u.mac.host().homePath("Library/Preferences/com.vendor.editor.plist");
    // Recreating the plist occupies its original path. A rename onto it would replace it, so the
    // restore must notice it first.
    testing::writeText(preferences, "written by the next run");
    const auto taken = TreeSnapshot::take(u.mac.root());

    const auto restored = restoreFromTrash(u.mac.host(), u.report.actions, false);
    EXPECT_FALSE(restored.allSucceeded());
    // The caches, the container and the bundle go back; only the plist is held.
    EXPECT_EQ(restored.restoredCount, 3);
    // Expected tree: the state with the new plist, plus each other item moved from its Trash path
    // back to its original path. The refused item stays in the Trash.
    auto expected = taken;
    for (const auto& line : u.report.actions)
        if (line.path != preferences)
            expected = expected.withMoved(relativeTo(u.mac, line.trashedItem->trashPath),
                                          relativeTo(u.mac, line.path));
    EXPECT_EQ(TreeSnapshot::differences(expected, TreeSnapshot::take(u.mac.root())), "");
    // Found by path, not position, so the test does not depend on where the plist falls in the
    // restore order.
    const auto refused = std::find_if(restored.actions.begin(), restored.actions.end(),
                                      [&](const auto& line) { return line.path == preferences; });
    ASSERT_NE(refused, restored.actions.end());
    EXPECT_EQ(refused->action, "Safety Check");
    EXPECT_FALSE(refused->succeeded);
    EXPECT_EQ(refused->detail, "Something is at the original path again; nothing was replaced");
}

// What lies beside the Mac: the names there, and everything below the folders.
std::map<std::string, testing::TreeEntry> outsideTheMac(const BuiltMac& mac) {
    // Keys are absolute paths. A name beside the root gets an empty entry, so only its presence is
    // compared; a real folder also adds every entry of its snapshot below its own path.
    std::map<std::string, testing::TreeEntry> beside;
    for (const auto& entry : fs::directory_iterator(mac.scratch().path())) {
        if (entry.path() == mac.root()) continue;
        beside[entry.path()] = {};
        // Links and files are recorded by name only; not following links keeps a link beside the
        // Mac from pulling in the tree it points to.
        if (!entry.is_directory() || entry.is_symlink()) continue;
        const auto below = TreeSnapshot::take(entry.path());
        for (const auto& [relative, item] : below.entries())
            beside[entry.path().string() + "/" + relative] = item;
    }
    return beside;
}

// A report is outside input: every line below was edited to name something
// that is not the item the removal moved, and each is refused with the Mac,
// and what lies outside it, left exactly as they were.
TEST(Restore, AReportThatNamesAnythingButItsOwnTrashItemIsRefused) {
    // tamper edits a copy of the bundle's line and may change the disk. refusal is only the start
    // of the expected detail, so the size case matches without knowing the numbers.
    struct Case {
        const char* name;
        std::function<void(Uninstalled&, ItemActionLog&)> tamper;
        const char* refusal;
    };
    const std::vector<Case> cases{
        {"a Trash path outside the Trash",
         [](Uninstalled& u, ItemActionLog& line) {
             const std::string secret = u.mac.host().homePath("Documents/secret.txt");
             // Describes the real secret file, so its type and size match the disk and only its
             // location is wrong.
             line.trashedItem = describeTrashedItem(u.mac.host(), line.path, secret);
         },
         "Refusing a Trash path that does not lie in a Trash folder"},
        {"a \"..\" escape from the Trash",
         [](Uninstalled& u, ItemActionLog& line) {
             // The path is spelled through .Trash, but ".." leads it to the secret file; the
             // expected refusal names the components.
             line.trashedItem->trashPath = u.mac.host().homePath(".Trash/../Documents/secret.txt");
         },
         "Refusing a path with empty, \".\" or \"..\" components"},
        {"the Trash reached through a link",
         [](Uninstalled& u, ItemActionLog& line) {
             const std::string link = u.mac.host().homePath("TrashLink");
             // The relative target ".Trash" is resolved from the home, so the link reaches the
             // real Trash and the item's name exists behind it. The path is still refused, because
             // as spelled it does not lie in a Trash folder.
             fs::create_directory_symlink(".Trash", link);
             line.trashedItem->trashPath =
                 link + "/" + fs::path(line.trashedItem->trashPath).filename().string();
         },
         "Refusing a Trash path that does not lie in a Trash folder"},
        {"a link in the Trash leading out of the Mac",
         [](Uninstalled& u, ItemActionLog& line) {
             // A folder beside the Mac root, which outsideTheMac therefore covers. The link placed
             // in the Trash points there, while the record still says a folder was moved.
             const std::string outside = u.mac.scratch().path() + "/outside";
             fs::create_directories(outside);
             const std::string link = u.mac.host().homePath(".Trash/Innocent.app");
             fs::create_directory_symlink(outside, link);
             line.trashedItem->trashPath = link;
         },
         "No longer the item that was moved: it was a folder, the Trash holds a symbolic link"},
        {"another bundle identifier",
         [](Uninstalled&, ItemActionLog& line) { line.trashedItem->bundleID = "com.vendor.other"; },
         "No longer the item that was moved: its bundle identifier is com.vendor.editor"},
        {"another size",
         [](Uninstalled&, ItemActionLog& line) { line.trashedItem->sizeBytes += 4096; },
         "No longer the item that was moved: its size is"},
        {"an original path outside the Mac",
         [](Uninstalled& u, ItemActionLog& line) {
             // A sibling of the Mac root in the scratch folder.
             line.path = u.mac.scratch().path() + "/Editor.app";
         },
         "Refusing path outside the simulated Mac"},
        {"an original path climbing out of the Mac",
         [](Uninstalled& u, ItemActionLog& line) { line.path = u.mac.root() + "/../Editor.app"; },
         "Refusing a path with empty, \".\" or \"..\" components"},
        {"no record of the Trash item",
         [](Uninstalled&, ItemActionLog& line) { line.trashedItem.reset(); },
         "The report does not record where this item went in the Trash"},
    };
    // A refusal changes nothing (checked below), so one uninstall serves every case.
    Uninstalled u;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so each case starts from the unedited bundle line. Links and folders that
        // earlier cases create stay on disk.
        ItemActionLog line = u.lineFor(kApp);
        c.tamper(u, line);
        // Snapshots are taken after tampering, since several cases add links or folders
        // themselves.
        const auto untouched = TreeSnapshot::take(u.mac.root());
        const auto outside = outsideTheMac(u.mac);

        const auto restored = restoreFromTrash(u.mac.host(), {line}, false);
        ASSERT_EQ(restored.actions.size(), 1u);
        EXPECT_EQ(restored.actions[0].action, "Safety Check");
        EXPECT_FALSE(restored.actions[0].succeeded);
        EXPECT_TRUE(restored.actions[0].detail.starts_with(c.refusal))
            << restored.actions[0].detail;
        EXPECT_EQ(restored.restoredCount, 0);
        EXPECT_EQ(TreeSnapshot::differences(untouched, TreeSnapshot::take(u.mac.root())), "");
        // Compares the whole map, so any move, deletion or new name beside the Mac fails the case.
        EXPECT_EQ(outsideTheMac(u.mac), outside);
    }
}

// What the system's tools deleted has no Trash item; every such line says so,
// lines of steps that failed or changed nothing say nothing.
TEST(Restore, WhatNoTrashHoldsIsReportedAsNotPutBack) {
    BuiltMac mac(nlohmann::json::object());
    const auto before = TreeSnapshot::take(mac.root());
    // Lines for removals that leave nothing in a Trash, plus a failed move and a dry-run move. In
    // the expected lines, the successful ones return in reverse order. The defaults delete line
    // yields no line, and neither do the two move lines.
    const std::vector<ItemActionLog> removal{
        {"keychain:genp:Editor|com.vendor.editor|alex", "Keychain Remove", true, "Removed"},
        {"pkg:com.vendor.editor.pkg", "pkgutil --forget", true,
         "Forgot receipt com.vendor.editor.pkg"},
        {"lshandlers:com.vendor", "Prune LSHandlers", true, "Pruned 2 dead handler binding(s)"},
        {"lsreg:com.vendor", "LaunchServices Unregister", true, "Unregistered 1 stale bundle(s)"},
        {"com.vendor.editor", "tccutil reset All", true, "Reset TCC privacy grants"},
        {mac.path("/usr/local/bin/editor"), "Unlink Symlink", true, "Removed symlink"},
        {"com.vendor.editor", "defaults delete", true, "Flushed cached preference domain"},
        {mac.path("/Applications/Gone.app"), "Move to Trash", false, "not permitted"},
        {mac.path("/Applications/Gone.app"), "Dry-Run Move to Trash", true, "Passed"},
    };
    // Dry run and real restore must give the same lines.
    for (bool dryRun : {true, false}) {
        const auto restored = restoreFromTrash(mac.host(), removal, dryRun);
        const std::vector<std::pair<std::string, std::string>> expected{
            {"Cannot Put Back", "Symbolic links are unlinked, not moved to the Trash"},
            {"Cannot Put Back",
             "Privacy grants are reset, not moved to the Trash; the application asks for them "
             "again"},
            {"Cannot Put Back",
             "LaunchServices registrations are removed, not moved to the Trash; an application is "
             "registered again when it is opened"},
            {"Cannot Put Back",
             "LaunchServices handler bindings are pruned, not moved to the Trash; choose the "
             "default "
             "applications again"},
            {"Cannot Put Back",
             "Installer receipts are forgotten with pkgutil, not moved to the Trash"},
            {"Cannot Put Back",
             "Keychain items are deleted with the system's keychain tool, not moved to the Trash"},
        };
        EXPECT_EQ(actionsOf(restored), expected);
        // Cannot Put Back lines keep the report from counting as all succeeded.
        EXPECT_FALSE(restored.allSucceeded());
        // The keychain line was first in the removal, so in reverse order it is last.
        EXPECT_EQ(restored.actions.back().path, "keychain:genp:Editor|com.vendor.editor|alex");
    }
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

// A bundle that needed the administrator to leave /Applications needs it to
// return: the same move script, run from the Trash back to where it was.
TEST(Restore, WhatNeededTheAdministratorToLeaveAsksForItToReturn) {
    TARNWICK_REQUIRE(testing::setuidRootUnavailable());
    BuiltMac mac(editorMac());
    testing::prepareForUnprivilegedUser(mac);
    const auto before = TreeSnapshot::take(mac.root());

    UninstallPlan plan;
    plan.inspection.appPath = mac.path(kApp);
    plan.inspection.bundleID = "com.vendor.editor";
    const std::vector<DiscoveredArtifact> selected{
        artifact(mac.host().homePath("Library/Caches/com.vendor.editor"),
                 ArtifactCategory::userData),
        artifact(plan.inspection.appPath, ArtifactCategory::appBundle)};
    // Runs as the unprivileged user; an empty string means success, and any other text is carried
    // back in outcome.message.
    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        const auto report =
            executeUninstall(mac.host(), plan, selected, {false, false, false, false});
        // The bundle is the last selected item, so its line is last in the report.
        if (!report.allSucceeded() || report.actions.back().action != "Move to Trash (Admin)")
            return "the uninstall did not elevate the bundle";
        const auto preview = restoreFromTrash(mac.host(), report.actions, true);
        // The bundle comes first in restore order, and even the preview must say it needs the
        // administrator.
        if (actionsOf(preview).front().first != "Dry-Run Put Back (Admin)")
            return "the dry run does not say the bundle needs the administrator";
        const auto restored = restoreFromTrash(mac.host(), report.actions, false);
        // The bundle returns with admin privileges, then the caches plainly: the reverse of the
        // removal order.
        const std::vector<std::pair<std::string, std::string>> expected{
            {"Put Back (Admin)", "Put back from the Trash with admin privileges (Editor.app)"},
            {"Put Back", "Put back from the Trash (com.vendor.editor)"}};
        if (actionsOf(restored) != expected) {
            std::string text;
            // Lists every line, so a mismatch shows what the restore actually did.
            for (const auto& [action, detail] : actionsOf(restored))
                text += action + " / " + detail + "\n";
            return "unexpected restore:\n" + text;
        }
        return {};
    });
    ASSERT_TRUE(outcome.passed) << outcome.message;
    // Back where it was, with the owner and permissions it had: the whole Mac as before.
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

}  // namespace
}  // namespace tarnwick
