/*
 * Tests how AppInspector finds installed apps and reads their bundles. enumerateAppBundlePaths
 * lists .app folders in given top folders, resolveBundleLayout finds a bundle's Info.plist and
 * content root, resolvedAppName picks the shown name, and sortedByName orders apps with a locale's
 * NameCollator. Bundles are made in a TempDir with makeMacBundle and plistXML. Links, hidden
 * names, wrapper folders and unreadable folders cover the edge cases.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <locale>

#include "BundleFixtures.h"
#include "ChildProcessTest.h"
#include "TempDir.h"
#include "core/inspector/AppInspector.h"
#include "core/inspector/AppInspectorInternal.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using testing::makeMacBundle;
using testing::plistXML;
using testing::stringEntries;
using testing::TempDir;
using ::testing::UnorderedElementsAreArray;

// Bundles count directly in a top folder or one folder down (Utilities/Tool.app), never two down.
// Dot names are skipped at the top level, including the .Secret folder, but Vendor/.Hidden.app one
// level down is kept. The .app suffix is case-sensitive, so Foo.APP is absent, and links to
// bundles or folders are never followed.
TEST(EnumerateAppBundlePaths, FindsBundlesAtTwoLevelsOnlyAndNeverThroughLinks) {
    TempDir dir;
    const std::string apps = dir.makeDir("Applications");
    const std::string real =
        makeMacBundle(dir, "Elsewhere/Real.app", {{"CFBundleIdentifier", "com.x.real"}});
    makeMacBundle(dir, "Applications/Top.app", {});
    makeMacBundle(dir, "Applications/Utilities/Tool.app", {});
    makeMacBundle(dir, "Applications/Suite/Tools/Deep.app", {});
    makeMacBundle(dir, "Applications/.Hidden.app", {});
    makeMacBundle(dir, "Applications/Vendor/.Hidden.app", {});
    makeMacBundle(dir, "Applications/.Secret/Inside.app", {});
    makeMacBundle(dir, "Applications/Foo.APP", {});
    dir.writeFile("Applications/Foo.app.zip", "zip");
    dir.writeFile("Applications/Vendor/Notes.txt", "");
    dir.makeSymlink("Applications/Alias.app", real);
    dir.makeSymlink("Applications/Vendor/Link.app", real);
    dir.makeSymlink("Applications/LinkedVendor", dir / "Elsewhere");

    EXPECT_THAT(AppInspector::enumerateAppBundlePaths({apps}),
                UnorderedElementsAreArray({apps + "/Top.app", apps + "/Utilities/Tool.app",
                                           apps + "/Vendor/.Hidden.app"}));
}

TEST(EnumerateAppBundlePaths, ListsEachPathStringOnceAndSkipsFoldersItCannotList) {
    TempDir dir;
    const std::string apps = dir.makeDir("Applications");
    makeMacBundle(dir, "Applications/One.app", {});
    makeMacBundle(dir, "Applications/Group/Two.app", {});
    const std::string linkedFolder = dir.makeSymlink("AppsLink", apps);

    // A home folder of "/" names /Applications twice.
    EXPECT_THAT(
        AppInspector::enumerateAppBundlePaths(
            {dir / "Missing", apps, apps, dir / "Applications/One.app/Contents/Info.plist"}),
        UnorderedElementsAreArray({apps + "/One.app", apps + "/Group/Two.app"}));

    // Different strings for the same bundles are kept apart; order follows the folders.
    const auto both = AppInspector::enumerateAppBundlePaths({apps, linkedFolder});
    // The linked folder's two paths are kept apart from the real folder's two, and the first
    // folder's results come first.
    ASSERT_EQ(both.size(), 4u);
    EXPECT_THAT(
        std::vector(both.begin() + 2, both.end()),
        UnorderedElementsAreArray({linkedFolder + "/One.app", linkedFolder + "/Group/Two.app"}));
}

TEST(EnumerateAppBundlePaths, UnreadableFoldersLeaveTheRestListed) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    TempDir dir;
    const std::string locked = dir.makeDir("Locked");
    makeMacBundle(dir, "Locked/Hidden.app", {});
    makeMacBundle(dir, "Open/Vendor/Visible.app", {});
    const std::string lockedVendor = dir.makeDir("Open/LockedVendor");
    makeMacBundle(dir, "Open/LockedVendor/Secret.app", {});
    ::chmod(locked.c_str(), 0700);
    ::chmod(lockedVendor.c_str(), 0700);

    // The locked top folder and the locked vendor folder cannot be listed by the child, so only
    // Visible.app is returned and the listing does not stop at them.
    const auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        const auto found = AppInspector::enumerateAppBundlePaths({locked, dir / "Open"});
        if (found != std::vector<std::string>{dir / "Open/Vendor/Visible.app"})
            return "unexpected result of " + std::to_string(found.size()) + " paths";
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

struct LayoutFixture {
    TempDir dir;
    Host host;
    // dir is declared before host, so it exists when host is built from its path and from a home
    // folder made inside it.
    LayoutFixture() : host{.root = dir.path(), .home = dir.makeDir("Users/tester")} {}
};

TEST(ResolveBundleLayout, FindsMacWrappedAndFlatLayouts) {
    LayoutFixture f;
    const TempDir& d = f.dir;
    const std::string plist = plistXML(stringEntries({{"CFBundleIdentifier", "com.x"}}));

    const std::string mac = makeMacBundle(d, "Mac.app", {{"CFBundleIdentifier", "com.x"}});

    // Info.plist reached through a link still counts (existence follows links).
    d.writeFile("Shared/Info.plist", plist);
    d.makeDir("LinkedPlist.app/Contents");
    d.makeSymlink("LinkedPlist.app/Contents/Info.plist", d / "Shared/Info.plist");

    d.writeFile("Wrapped.app/Wrapper/Game.app/Info.plist", plist);
    // A relative link that points to an inner bundle inside the wrapper; the result gives the
    // target's path Game.app, not the link's.
    d.makeSymlink("Wrapped.app/Wrapper/WrappedBundle", "Game.app");

    // A link leaving the wrapper is ignored; the first usable inner .app by name wins.
    d.writeFile("Escaping.app/Wrapper/B.app/Info.plist", plist);
    d.writeFile("Escaping.app/Wrapper/C.app/Info.plist", plist);
    d.makeDir("Escaping.app/Wrapper/A.app");  // no Info.plist
    // 0.app comes first by name but is a link, so it is skipped. A.app has no Info.plist, so B.app
    // is chosen.
    d.makeSymlink("Escaping.app/Wrapper/0.app", d / "Escaping.app/Wrapper/C.app");
    d.writeFile("Outside/Info.plist", plist);
    d.makeSymlink("Escaping.app/Wrapper/WrappedBundle", d / "Outside");

    d.writeFile("Dangling.app/Wrapper/Only.app/Info.plist", plist);
    // The link's target does not exist, so the only inner bundle is used instead.
    d.makeSymlink("Dangling.app/Wrapper/WrappedBundle", "Gone.app");

    // A wrapper that is itself a link is not a wrapper.
    d.writeFile("Real/Wrapper/Inner.app/Info.plist", plist);
    d.makeDir("LinkedWrapper.app");
    d.makeSymlink("LinkedWrapper.app/Wrapper", d / "Real/Wrapper");
    d.writeFile("Flat.app/Info.plist", plist);
    d.makeDir("Empty.app/Contents");

    using L = AppInspector::BundleLayout;
    struct Case {
        std::string path;
        std::optional<L> expected;
    };
    // A trailing slash yields the same paths without the slash. A flat bundle's content root is
    // the bundle itself. A bundle with no Info.plist, a missing path or an empty path has no
    // layout.
    const Case cases[] = {
        {mac, L{mac + "/Contents/Info.plist", mac + "/Contents", false}},
        {mac + "/", L{mac + "/Contents/Info.plist", mac + "/Contents", false}},
        {d / "LinkedPlist.app",
         L{d / "LinkedPlist.app/Contents/Info.plist", d / "LinkedPlist.app/Contents", false}},
        {d / "Wrapped.app", L{d / "Wrapped.app/Wrapper/Game.app/Info.plist",
                              d / "Wrapped.app/Wrapper/Game.app", true}},
        {d / "Escaping.app",
         L{d / "Escaping.app/Wrapper/B.app/Info.plist", d / "Escaping.app/Wrapper/B.app", true}},
        {d / "Dangling.app", L{d / "Dangling.app/Wrapper/Only.app/Info.plist",
                               d / "Dangling.app/Wrapper/Only.app", true}},
        {d / "LinkedWrapper.app", std::nullopt},
        {d / "Flat.app", L{d / "Flat.app/Info.plist", d / "Flat.app", false}},
        {d / "Empty.app", std::nullopt},
        {d / "Missing.app", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppInspector::resolveBundleLayout(f.host, c.path), c.expected) << c.path;
}

TEST(ResolvedAppName, ConsultsThePlistOnlyForWrappedBundles) {
    struct Case {
        std::string members;
        bool wrapped;
        std::string expected;
    };
    // An unwrapped bundle is named from its file name without .app, ignoring the plist. A wrapped
    // one uses CFBundleDisplayName, then CFBundleName. Each is trimmed of whitespace, including
    // the no-break space and line separator, and a blank or non-string value is skipped. The file
    // name is used when neither gives a name.
    const Case cases[] = {
        {stringEntries({{"CFBundleDisplayName", " Shown "}}), false, "Foo Bar"},
        {stringEntries({{"CFBundleDisplayName", " \t Shown\n "}}), true, "Shown"},
        {stringEntries({{"CFBundleDisplayName", "\u00a0\u2028"}, {"CFBundleName", " Short "}}),
         true, "Short"},
        {"<key>CFBundleDisplayName</key><integer>3</integer>" +
             stringEntries({{"CFBundleName", "Named"}}),
         true, "Named"},
        {stringEntries({{"CFBundleName", " "}}), true, "Foo Bar"},
    };
    for (const Case& c : cases) {
        const auto plist = PropertyList::parse(plistXML(c.members));
        ASSERT_TRUE(plist);
        EXPECT_EQ(
            AppInspector::resolvedAppName("/Applications/Foo Bar.app", plist->root(), c.wrapped),
            c.expected)
            << c.members;
    }
    // A leading dot stays in the name, and an empty node gives the file name.
    EXPECT_EQ(AppInspector::resolvedAppName("/Applications/.Hidden.app", PlistNode(), false),
              ".Hidden");
}

// Only the path and name differ between the apps, so the order comes from the collator alone.
std::vector<std::string> sortedNames(const text::NameCollator& collator,
                                     const std::vector<std::string>& names) {
    std::vector<InstalledApp> apps;
    for (const std::string& name : names)
        apps.push_back({"/Applications/" + name, name, "id", "", 0, false});
    std::vector<std::string> result;
    for (const InstalledApp& app : AppInspector::sortedByName(apps, collator))
        result.push_back(app.name);
    return result;
}

TEST(NameCollation, OrdersCaseInsensitivelyByTheLocaleAndKeepsEqualNamesInOrder) {
    // alpha before Alpha and Beta before beta follow their input order, because the collator
    // treats names differing only in case as equal and the sort keeps equal names in place. The
    // accented Éclair falls between Beta and Gamma.
    EXPECT_THAT(sortedNames(text::NameCollator("en"),
                            {"zeta", "Beta", "alpha", "beta", "Alpha", "Gamma", "\u00c9clair"}),
                ElementsAre("alpha", "Alpha", "Beta", "beta", "\u00c9clair", "Gamma", "zeta"));
    // Swedish sorts "\u00d6" after "z"; German beside "o".
    EXPECT_THAT(sortedNames(text::NameCollator("sv"), {"\u00d6l", "zebra", "ost"}),
                ElementsAre("ost", "zebra", "\u00d6l"));
    EXPECT_THAT(sortedNames(text::NameCollator("de"), {"\u00d6l", "zebra", "ost"}),
                ElementsAre("\u00d6l", "ost", "zebra"));
}

}  // namespace
}  // namespace tarnwick
