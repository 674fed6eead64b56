/*
 * Tests the walks AppInspector makes inside a bundle. findBuiltInUninstallers searches the content
 * root for uninstallers, findEmbeddedBundles finds nested bundles, and walkBundle produces both
 * results plus the disk size with a chosen number of workers. Fixtures built in a TempDir add
 * links, a hard link, unreadable folders and a mounted volume. walkBundle must return exactly what
 * findBuiltInUninstallers, findEmbeddedBundles and PathUtilities::diskSize return separately, with
 * 1, 2 and 8 workers. Tests that need another user or a private mount namespace run in a child,
 * which returns a message that is empty on success.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "BundleFixtures.h"
#include "ChildProcessTest.h"
#include "TempDir.h"
#include "core/inspector/AppInspectorInternal.h"
#include "core/system/DiskSize.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using testing::TempDir;

// A name that contains "uninstall" in any case counts, except .png and .strings resources. For an
// uninstaller .app only the bundle is recorded, not its contents, while the Uninstaller folder is
// recorded and searched as well. A hidden .UNINSTALL inside an unrelated helper app still counts.
TEST(FindBuiltInUninstallers, RecordsUninstallersButNotResourcesOrWhatAnUninstallerAppCarries) {
    TempDir dir;
    const std::string root = dir.makeDir("Foo.app/Contents");
    dir.writeFile("Foo.app/Contents/Resources/uninstall.png");
    dir.writeFile("Foo.app/Contents/Resources/en.lproj/Uninstall.strings");
    dir.writeFile("Foo.app/Contents/Resources/uninstall.sh");
    dir.writeFile("Foo.app/Contents/Resources/Uninstall Foo.app/Contents/MacOS/uninstall-helper");
    dir.writeFile("Foo.app/Contents/Resources/Uninstaller/cleanup-uninstall.tool");
    dir.writeFile("Foo.app/Contents/Library/LoginItems/Agent.app/Contents/Resources/.UNINSTALL");
    // A link is reported, never followed.
    dir.writeFile("Elsewhere/uninstall-elsewhere.sh");
    // The link itself is reported, but uninstall-elsewhere.sh behind it is not.
    dir.makeSymlink("Foo.app/Contents/Resources/uninstall-link", dir / "Elsewhere");
    dir.writeFile("Foo.app/Contents/MacOS/Foo");

    // Expected paths are in byte order, so "Uninstall Foo.app" (space) comes before "Uninstaller"
    // and uppercase before lowercase.
    EXPECT_THAT(AppInspector::findBuiltInUninstallers(root),
                ElementsAre(root + "/Library/LoginItems/Agent.app/Contents/Resources/.UNINSTALL",
                            root + "/Resources/Uninstall Foo.app", root + "/Resources/Uninstaller",
                            root + "/Resources/Uninstaller/cleanup-uninstall.tool",
                            root + "/Resources/uninstall-link", root + "/Resources/uninstall.sh"));
    // A missing root gives an empty list rather than an error.
    EXPECT_TRUE(AppInspector::findBuiltInUninstallers(dir / "Missing").empty());
}

TEST(FindEmbeddedBundles, FindsNestedBundlesPhysicallyAndHonoursExclusions) {
    TempDir dir;
    const Host host{.root = dir.path(), .home = dir.makeDir("Users/tester")};
    const std::string app = dir.makeDir("Big.app");
    dir.makeDir("Big.app/Contents/Library/LoginItems/Agent.app/Contents/PlugIns/Share.appex");
    dir.makeDir("Big.app/Contents/XPCServices/Fetch.XPC");
    dir.makeDir("Big.app/Contents/Library/SystemExtensions/Filter.systemextension");
    dir.makeDir("Big.app/Contents/Library/Extensions/Driver.kext/Contents");
    dir.makeDir("Big.app/Contents/Frameworks/Kit.framework/Versions/A");
    // A plain file with a bundle extension is not a bundle and is skipped.
    dir.writeFile("Big.app/Contents/Resources/NotADir.appex");
    dir.makeDir("Outside/Linked.appex");
    // A linked bundle is not followed or reported, so Linked.appex is absent.
    dir.makeSymlink("Big.app/Contents/PlugIns/Linked.appex", dir / "Outside/Linked.appex");
    dir.makeDir("Big.app/Wrapper/Inner.app/PlugIns/Widget.appex");

    const std::string c = app + "/Contents";
    // The bundle path is given with a trailing slash, yet no result has a doubled slash.
    // Extensions match in any case (.XPC), a bundle inside a bundle is reported (Share.appex under
    // Agent.app), and Kit.framework is not listed. Excluded paths are searched but not reported
    // themselves, so Widget.appex inside the excluded Inner.app appears.
    EXPECT_THAT(
        AppInspector::findEmbeddedBundles(host, app + "/", {app, app + "/Wrapper/Inner.app"}),
        ElementsAre(c + "/Library/Extensions/Driver.kext", c + "/Library/LoginItems/Agent.app",
                    c + "/Library/LoginItems/Agent.app/Contents/PlugIns/Share.appex",
                    c + "/Library/SystemExtensions/Filter.systemextension",
                    c + "/XPCServices/Fetch.XPC", app + "/Wrapper/Inner.app/PlugIns/Widget.appex"));
    // A missing bundle gives an empty result.
    EXPECT_TRUE(AppInspector::findEmbeddedBundles(host, dir / "Missing.app", {}).empty());
}

TEST(BundleWalks, SkipFoldersTheUserCannotReadAndSearchTheRest) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    TempDir dir;
    const Host host{.root = dir.path(), .home = dir.makeDir("Users/tester")};
    const std::string app = dir.makeDir("Foo.app");
    const std::string c = app + "/Contents";
    dir.writeFile("Foo.app/Contents/UninstallData/uninstall.sh");
    dir.makeDir("Foo.app/Contents/UninstallData/Hidden.appex");
    dir.writeFile("Foo.app/Contents/Open/uninstall.sh");
    dir.makeDir("Foo.app/Contents/Open/Seen.appex");
    ::chmod((c + "/UninstallData").c_str(), 0700);

    // UninstallData has mode 0700 and belongs to the test's user, so the unprivileged child cannot
    // list it. It is still found as an uninstaller by its own name, but neither its uninstall.sh
    // nor Hidden.appex is found, while Open is searched normally.
    const auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        const auto uninstallers = AppInspector::findBuiltInUninstallers(c);
        // The check returns a message instead of asserting because it runs in a separate process.
        if (uninstallers !=
            std::vector<std::string>{c + "/Open/uninstall.sh", c + "/UninstallData"})
            return "uninstallers: " + std::to_string(uninstallers.size()) + " found";
        const auto bundles = AppInspector::findEmbeddedBundles(host, app, {app});
        if (bundles != std::vector<std::string>{c + "/Open/Seen.appex"})
            return "bundles: " + std::to_string(bundles.size()) + " found";
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

// A bundle with nested bundles, uninstallers at several depths, links and a
// file with two names, among enough files that helper threads join the walk.
// `contents` is where the content root's entries go.
void fillBundle(const TempDir& dir, const std::string& app, const std::string& contents) {
    // `contents` may be ".", which puts the content root at the bundle itself for the flat layout.
    const std::string c = app + "/" + contents;
    for (int folder = 0; folder < 40; ++folder)
        for (int file = 0; file < 30; ++file)
            dir.writeFile(c + "/Resources/Set" + std::to_string(folder) + "/item" +
                          std::to_string(file));
    // This file sits beside the content root, so it lies inside the content root only in the flat
    // layout. That is why the flat case expects 9 uninstallers instead of 8.
    dir.writeFile(app + "/uninstall-beside-the-content-root.sh");
    // The script and the data file have 9000 and 20000 bytes, so the compared sizes are not made
    // only of empty files.
    dir.writeFile(c + "/Resources/uninstall.sh", std::string(9000, 'u'));
    dir.writeFile(c + "/Resources/uninstall.png");
    dir.writeFile(c + "/Resources/en.lproj/Uninstall.strings");
    dir.writeFile(c + "/Resources/Uninstall Foo.app/Contents/MacOS/uninstall-helper");
    dir.writeFile(c + "/Resources/Uninstaller/cleanup-uninstall.tool");
    dir.writeFile(c + "/Library/LoginItems/Agent.app/Contents/Resources/.UNINSTALL");
    // With the other entries this gives 8 uninstallers under the content root: uninstall.sh,
    // Uninstall Foo.app, Uninstaller, cleanup-uninstall.tool, .UNINSTALL, UninstallAgent.app,
    // uninstall-share and the uninstall-link link.
    dir.writeFile(c + "/Library/LoginItems/Agent.app/Contents/Resources/Set/UninstallAgent.app/x");
    dir.makeDir(c + "/Library/LoginItems/Agent.app/Contents/PlugIns/Inner.appex");
    dir.makeDir(c + "/PlugIns/Share.appex/Contents/Resources/uninstall-share");
    // The 7 embedded bundles are Agent.app, Inner.appex, Share.appex, Fetch.XPC, Driver.kext,
    // Uninstall Foo.app and UninstallAgent.app. Linked.appex is a link and is never counted.
    dir.makeDir(c + "/XPCServices/Fetch.XPC");
    dir.makeDir(c + "/Library/Extensions/Driver.kext");
    dir.writeFile("Elsewhere/uninstall-elsewhere.sh");
    dir.makeDir("Elsewhere/Linked.appex");
    dir.makeSymlink(c + "/Resources/uninstall-link", dir / "Elsewhere");
    dir.makeSymlink(c + "/PlugIns/Linked.appex", dir / "Elsewhere/Linked.appex");
    // A second hard-link name for data makes the size walks decide whether to count its 20000
    // bytes once or twice, and walkBundle must decide the same way as diskSize.
    const std::string data = dir.writeFile(c + "/Resources/data", std::string(20000, 'd'));
    ::link(data.c_str(), (dir / (c + "/Resources/Set3/data-second-name")).c_str());
}

// The three separate walks whose combined result walkBundle must reproduce.
AppInspector::BundleContents walkedThreeTimes(const Host& host, const std::string& app,
                                              const std::string& contentRoot,
                                              const std::set<std::string>& excluded) {
    return {AppInspector::findBuiltInUninstallers(contentRoot),
            AppInspector::findEmbeddedBundles(host, app, excluded),
            PathUtilities::diskSize(app, std::nullopt, 1)};
}

void expectOneWalkEqualsThree(const Host& host, const std::string& app,
                              const std::string& contentRoot, const std::set<std::string>& excluded,
                              const std::string& label) {
    const auto expected = walkedThreeTimes(host, app, contentRoot, excluded);
    // One worker checks the sequential path; 2 and 8 check that splitting the walk among threads
    // changes neither the lists, their order nor the size.
    for (std::size_t workers : {1, 2, 8}) {
        const auto found = AppInspector::walkBundle(host, app, contentRoot, excluded, workers);
        EXPECT_EQ(found.builtInUninstallers, expected.builtInUninstallers) << label << workers;
        EXPECT_EQ(found.embeddedBundles, expected.embeddedBundles) << label << workers;
        EXPECT_EQ(found.sizeBytes, expected.sizeBytes) << label << workers;
    }
}

TEST(WalkBundle, FindsWhatTheThreeSeparateWalksFind) {
    TempDir dir;
    const Host host{.root = dir.path(), .home = dir.makeDir("Users/tester")};
    struct Case {
        const char* label;
        std::string app;
        std::string contents;  // relative to the bundle
        bool wrapped;
        std::size_t uninstallers;  // the flat bundle's root holds one more
    };
    const Case cases[] = {
        {"mac layout, ", "Mac.app", "Contents", false, 8},
        {"flat layout, ", "Flat.app", "", false, 9},
        {"wrapped, ", "Wrapped.app", "Wrapper/Inner.app", true, 8},
    };
    for (const Case& c : cases) {
        fillBundle(dir, c.app, c.contents.empty() ? "." : c.contents);
        const std::string app = dir / c.app;
        const std::string contentRoot = c.contents.empty() ? app : app + "/" + c.contents;
        // The bundle path is always excluded. A wrapped layout also excludes its inner bundle, the
        // content root, so that bundle is searched but not reported.
        std::set<std::string> excluded{app};
        if (c.wrapped) excluded.insert(contentRoot);
        expectOneWalkEqualsThree(host, app, contentRoot, excluded, c.label);
        const auto found = AppInspector::walkBundle(host, app, contentRoot, excluded, 8);
        EXPECT_EQ(found.builtInUninstallers.size(), c.uninstallers) << c.label;
        EXPECT_EQ(found.embeddedBundles.size(), 7u) << c.label;
    }

    // A content root behind a link, and a bundle path that is itself a link.
    fillBundle(dir, "Real.app", "RealContents");
    // Linked.app/Contents is a link to Real.app/RealContents, so the content root is reached only
    // through a link.
    dir.makeSymlink("Linked.app/Contents", dir / "Real.app/RealContents");
    expectOneWalkEqualsThree(host, dir / "Linked.app", dir / "Linked.app/Contents",
                             {dir / "Linked.app"}, "linked contents, ");
    // The separate walks do go through the linked content root, so the comparison above is not
    // just between two empty results.
    EXPECT_FALSE(walkedThreeTimes(host, dir / "Linked.app", dir / "Linked.app/Contents", {})
                     .builtInUninstallers.empty());
    // Alias.app is a link to the whole Mac.app bundle filled above.
    dir.makeSymlink("Alias.app", dir / "Mac.app");
    expectOneWalkEqualsThree(host, dir / "Alias.app", dir / "Alias.app/Contents",
                             {dir / "Alias.app"}, "bundle path a link, ");
}

TEST(WalkBundle, FindsWhatTheThreeWalksFindWithAVolumeInsideTheBundle) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    TempDir dir;
    const Host host{.root = dir.path(), .home = dir.makeDir("Users/tester")};
    fillBundle(dir, "Mac.app", "Contents");
    const std::string app = dir / "Mac.app";
    // A scratch volume is mounted at Resources/Volume inside the bundle and given an
    // uninstaller-named .app and an .appex. Whatever the separate walks do at the mount boundary,
    // walkBundle must do the same.
    const std::string volume = dir.makeDir("Mac.app/Contents/Resources/Volume");
    auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
        if (auto error = testing::mountScratchVolume(volume); !error.empty()) return error;
        if (::mkdir((volume + "/Uninstall Tool.app").c_str(), 0755) != 0 ||
            ::mkdir((volume + "/Mounted.appex").c_str(), 0755) != 0)
            return "could not fill the volume";
        // The expected result is taken inside the namespace, after mounting, so both sides see the
        // volume.
        const auto expected = walkedThreeTimes(host, app, app + "/Contents", {app});
        for (std::size_t workers : {1, 8}) {
            const auto found =
                AppInspector::walkBundle(host, app, app + "/Contents", {app}, workers);
            if (found.builtInUninstallers != expected.builtInUninstallers ||
                found.embeddedBundles != expected.embeddedBundles ||
                found.sizeBytes != expected.sizeBytes)
                return "results differ with " + std::to_string(workers) + " workers";
        }
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

TEST(ClassifyKind, MapsExtensionsCaseInsensitively) {
    using K = ComponentKind;
    // The kind follows the final extension in any case. .bundle and a path with no extension both
    // fall back to nestedApp.
    const std::pair<const char*, K> cases[] = {
        {"/a/B.app", K::nestedApp},
        {"/a/B.APPEX", K::appExtension},
        {"/a/B.xpc", K::xpcService},
        {"/a/B.SystemExtension", K::systemExtension},
        {"/a/B.kext", K::kernelExtension},
        {"/a/B.bundle", K::nestedApp},
        {"/a/B", K::nestedApp},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(AppInspector::classifyKind(path), kind) << path;
}

}  // namespace
}  // namespace tarnwick
