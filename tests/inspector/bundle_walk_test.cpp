#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "BundleFixtures.h"
#include "ChildProcessTest.h"
#include "TempDir.h"
#include "core/inspector/AppInspectorInternal.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using testing::TempDir;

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
    dir.makeSymlink("Foo.app/Contents/Resources/uninstall-link", dir / "Elsewhere");
    dir.writeFile("Foo.app/Contents/MacOS/Foo");

    EXPECT_THAT(AppInspector::findBuiltInUninstallers(root),
                ElementsAre(root + "/Library/LoginItems/Agent.app/Contents/Resources/.UNINSTALL",
                            root + "/Resources/Uninstall Foo.app", root + "/Resources/Uninstaller",
                            root + "/Resources/Uninstaller/cleanup-uninstall.tool",
                            root + "/Resources/uninstall-link", root + "/Resources/uninstall.sh"));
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
    dir.writeFile("Big.app/Contents/Resources/NotADir.appex");
    dir.makeDir("Outside/Linked.appex");
    dir.makeSymlink("Big.app/Contents/PlugIns/Linked.appex", dir / "Outside/Linked.appex");
    dir.makeDir("Big.app/Wrapper/Inner.app/PlugIns/Widget.appex");

    const std::string c = app + "/Contents";
    EXPECT_THAT(
        AppInspector::findEmbeddedBundles(host, app + "/", {app, app + "/Wrapper/Inner.app"}),
        ElementsAre(c + "/Library/Extensions/Driver.kext", c + "/Library/LoginItems/Agent.app",
                    c + "/Library/LoginItems/Agent.app/Contents/PlugIns/Share.appex",
                    c + "/Library/SystemExtensions/Filter.systemextension",
                    c + "/XPCServices/Fetch.XPC", app + "/Wrapper/Inner.app/PlugIns/Widget.appex"));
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

    const auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        const auto uninstallers = AppInspector::findBuiltInUninstallers(c);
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

TEST(ClassifyKind, MapsExtensionsCaseInsensitively) {
    using K = ComponentKind;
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
