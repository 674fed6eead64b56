#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "TreeSnapshot.h"
#include "core/inspector/TrashedApps.h"
#include "core/planner/ArtifactScanner.h"
#include "core/remover/SafetyRemover.h"
#include "platform/TrashFolders.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using testing::BuiltMac;
using testing::TreeSnapshot;

nlohmann::json app(const std::string& path, const std::string& id) {
    return {{"path", path}, {"info", {{"CFBundleIdentifier", id}}}};
}

// Applications already in the Trash, and things there that only look like them.
nlohmann::json trashMac() {
    return {
        {"apps",
         {app("~/.Trash/Quill.app", "com.quill.editor"),
          app("~/.Trash/Stash/Inner.app", "com.stash.inner"),
          app("~/.Trash/Safari.app", "com.apple.Safari"),
          app("~/Desktop/Loose.app", "com.loose.app"),
          app("/Applications/Real.app", "com.real.app")}},
        {"files",
         {{{"path", "~/.Trash/Fake.app"}, {"content", "not a bundle"}},
          {{"path", "~/.Trash/Empty.app/readme"}, {"content", "no Info.plist"}},
          {{"path", "~/Library/Preferences/com.quill.editor.plist"}, {"content", "prefs"}},
          {{"path", "~/Library/Caches/com.quill.editor/c"}, {"content", "cache"}}}},
        {"symlinks",
         {{{"path", "~/.Trash/Link.app"}, {"target", "/Applications/Real.app"}},
          // Left pointing to where Quill was installed; only the program's path ties each to it.
          {{"path", "/usr/local/bin/qt"},
           {"target", "/Applications/Quill.app/Contents/MacOS/qt"}}}},
        {"launchJobs",
         {{{"label", "net.helperco.agent"},
           {"program", "/Applications/Quill.app/Contents/MacOS/helper"}}}}};
}

TEST(TrashedApps, OnlyARealBundleLyingDirectlyInATrashIsOne) {
    BuiltMac mac(trashMac());
    const Host& host = mac.host();
    const auto quill = AppInspector::trashedApplication(host, host.homePath(".Trash/Quill.app"));
    ASSERT_TRUE(quill);
    EXPECT_EQ(quill->name, "Quill");
    EXPECT_EQ(quill->bundleID, "com.quill.editor");
    EXPECT_EQ(quill->path, host.homePath(".Trash/Quill.app"));

    for (const char* notOne :
         {".Trash/Fake.app", ".Trash/Empty.app", ".Trash/Link.app", ".Trash/Stash/Inner.app",
          ".Trash/Safari.app", "Desktop/Loose.app", ".Trash/Missing.app", ".Trash"})
        EXPECT_FALSE(AppInspector::trashedApplication(host, host.homePath(notOne))) << notOne;
    EXPECT_FALSE(AppInspector::trashedApplication(host, mac.path("/Applications/Real.app")));
}

TEST(TrashedApps, ATrashThatIsALinkHoldsNoTrashedApplication) {
    BuiltMac mac(trashMac());
    const Host& host = mac.host();
    // The home's Trash replaced by a link to a folder holding the same bundle.
    const std::string elsewhere = host.homePath("Elsewhere");
    fs::rename(host.homePath(".Trash"), elsewhere);
    fs::create_directory_symlink(elsewhere, host.homePath(".Trash"));
    EXPECT_TRUE(fs::exists(host.homePath(".Trash/Quill.app/Contents/Info.plist")));
    EXPECT_FALSE(AppInspector::trashedApplication(host, host.homePath(".Trash/Quill.app")));
    EXPECT_FALSE(AppInspector::liesInTrash(host, host.homePath(".Trash/Quill.app")));
}

TEST(TrashedApps, TheTrashFoldersAreTheHomesAndThoseOfOtherVolumesInTheMac) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    BuiltMac mac(trashMac());
    const std::string volume = mac.path("/Volumes/Ext");
    fs::create_directories(volume);
    auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
        if (auto failure = testing::mountScratchVolume(volume); !failure.empty()) return failure;
        const auto folders = platform::trashFoldersOf(mac.host());
        const std::string volumeTrash = volume + "/.Trashes/" + std::to_string(::getuid());
        if (folders != std::vector<std::string>{mac.host().homePath(".Trash"), volumeTrash})
            return "unexpected Trash folders: " + std::to_string(folders.size());
        fs::create_directories(volumeTrash + "/Tool.app/Contents");
        std::ofstream(volumeTrash + "/Tool.app/Contents/Info.plist")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
               "<string>com.tool.app</string></dict></plist>";
        if (!AppInspector::trashedApplication(mac.host(), volumeTrash + "/Tool.app"))
            return "a bundle in the volume's Trash is not seen as trashed";
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

// The plan of a trashed bundle is what it left behind; carrying it out never
// moves the bundle again, and moves exactly the data.
TEST(TrashedApps, ThePlanLeavesTheBundleInTheTrashAndTheUninstallRemovesTheRest) {
    BuiltMac mac(trashMac());
    const Host& host = mac.host();
    const std::string bundle = host.homePath(".Trash/Quill.app");
    const UninstallPlan plan = ArtifactScanner::buildUninstallPlan(host, bundle);
    EXPECT_TRUE(plan.bundleInTrash);
    EXPECT_EQ(plan.inspection.appPath, bundle);
    // Its data, and what still points to where it was installed, selected as for an installed
    // app; never the bundle itself.
    for (const auto& artifact : plan.artifacts) {
        EXPECT_NE(artifact.category, ArtifactCategory::appBundle);
        EXPECT_NE(artifact.path, bundle);
        EXPECT_TRUE(artifact.selected) << artifact.path;
    }
    ASSERT_EQ(plan.artifacts.size(), 4u);
    EXPECT_TRUE(std::any_of(plan.artifacts.begin(), plan.artifacts.end(), [&](const auto& a) {
        return a.category == ArtifactCategory::userLaunchAgent &&
               a.matchedBy.starts_with("Executable inside");
    }));
    EXPECT_TRUE(std::any_of(plan.artifacts.begin(), plan.artifacts.end(), [&](const auto& a) {
        return a.category == ArtifactCategory::cliSymlink &&
               a.path == mac.path("/usr/local/bin/qt");
    }));

    const auto before = TreeSnapshot::take(mac.root());
    std::vector<DiscoveredArtifact> selected = plan.artifacts;
    const RemovalReport report = SafetyRemover::executeUninstall(host, plan, selected, {});
    // The agent's label is not the app's, so its job is never booted out (only its plist
    // moves); every other step succeeds.
    for (const auto& line : report.actions)
        EXPECT_EQ(line.succeeded, line.action != "Launchctl Bootout")
            << line.action << " " << line.path << ": " << line.detail;
    TreeSnapshot expected = before.withRemoved("usr/local/bin/qt");
    for (const auto& line : report.actions) {
        if (line.action != "Move to Trash") continue;
        ASSERT_TRUE(line.trashedItem);
        expected = expected.withMoved(line.path.substr(mac.root().size() + 1),
                                      line.trashedItem->trashPath.substr(mac.root().size() + 1));
    }
    EXPECT_EQ(TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root())), "");
    EXPECT_TRUE(fs::exists(bundle + "/Contents/Info.plist"));

    // An application installed again at the old place owns what points there.
    fs::create_directories(mac.path("/Applications/Quill.app"));
    const UninstallPlan again = ArtifactScanner::buildUninstallPlan(host, bundle);
    for (const auto& artifact : again.artifacts)
        EXPECT_NE(artifact.category, ArtifactCategory::cliSymlink) << artifact.path;

    // A bundle outside the Trash keeps its row.
    const UninstallPlan installed =
        ArtifactScanner::buildUninstallPlan(host, mac.path("/Applications/Real.app"));
    EXPECT_FALSE(installed.bundleInTrash);
    EXPECT_EQ(installed.artifacts.back().category, ArtifactCategory::appBundle);
}

}  // namespace
}  // namespace tarnwick
