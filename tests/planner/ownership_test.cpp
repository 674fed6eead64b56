// A plan never takes what another installed application owns: identifiers that name no
// one, names of vendors and of Apple's folders, a second bundle with the same identifier;
// and the wider rules real applications need, each with its reason.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "BuiltMac.h"
#include "core/planner/ArtifactScanner.h"

namespace tarnwick {
namespace {

using nlohmann::json;

// Builds a fixture entry for one installed bundle whose Info dictionary holds only a bundle
// identifier, which is all the ownership rules in this file depend on.
json app(const std::string& path, const std::string& identifier) {
    return {{"path", path}, {"info", {{"CFBundleIdentifier", identifier}}}};
}
// A directory entry given by its path alone; a leading "~/" is resolved by BuiltMac under the
// fixture's home folder, as the expected paths below show.
json dir(const std::string& path) {
    return {{"path", path}};
}

// The two facts each check reads from a planned artifact: the reason text it was matched by, and
// whether the plan preselected it for removal.
struct Found {
    std::string matchedBy;
    bool selected = false;
};

// The plan's artifacts by Mac path, the bundle left out.
std::map<std::string, Found> plan(const testing::BuiltMac& mac, const std::string& appPath) {
    // The real planner runs against the fixture host with nothing stubbed, so these tests exercise
    // the scanner's own ownership rules end to end.
    const auto built = ArtifactScanner::buildUninstallPlan(mac.host(), mac.path(appPath));
    // Keyed by Mac path, so a path planned twice keeps only its last entry; the tests here only
    // ask whether a path is present.
    std::map<std::string, Found> found;
    // The bundle itself is skipped, so an empty map means nothing but the application was offered;
    // value_or keeps the host path when macPath gives none, so an unmapped artifact still appears
    // and fails a check instead of vanishing.
    for (const auto& a : built.artifacts)
        if (a.category != ArtifactCategory::appBundle)
            found[mac.host().macPath(a.path).value_or(a.path)] = {a.matchedBy, a.selected};
    // Returned by value; each call builds a fresh plan, so callers may plan several bundles of one
    // fixture in any order.
    return found;
}

// Chrome and Editor are the owners; each later bundle claims something of theirs by its shape: a
// one-label identifier, a vendor word as its name, a second copy with Editor's identifier, a name
// equal to a folder of Apple's, and a name matching a tool's dotfolder.
TEST(PlanOwnership, AttackersBundlesTakeNothingOfAnInstalledApplication) {
    const testing::BuiltMac mac(json{
        {"apps",
         {app("/Applications/Chrome.app", "com.google.Chrome"),
          app("/Applications/Editor.app", "com.acme.editor"),
          // One label, a vendor's name, a copy with another's identifier, Apple's folder names.
          app("/Applications/Com.app", "com"),
          app("/Applications/Google.app", "com.webwrapper.googlesearch"),
          app("/Applications/Copies/Editor Copy.app", "com.acme.editor"),
          app("/Applications/AddressBook.app", "org.thirdparty.addressbook"),
          app("/Applications/GnuPG Helper.app", "org.acme.gnupg")}},
        {"directories",
         {dir("~/Library/Application Support/com.acme.editor"),
          dir("~/Library/Caches/com.acme.editor"), dir("~/Library/Application Support/Google"),
          dir("~/Library/Caches/com.google.Chrome"),
          dir("~/Library/Application Support/AddressBook"), dir("~/.gnupg"), dir("~/.Trash/x"),
          dir("/Library/Application Support/Google")}},
        // The installed editor's own job and privileged helper.
        {"files",
         {{{"path", "~/Library/LaunchAgents/com.acme.editor.agent.plist"}, {"content", "x\n"}},
          {{"path", "/Library/PrivilegedHelperTools/com.acme.editor.helper"}, {"content", "x\n"}}}},
    });

    // "com" names no one: nothing of com.acme or com.google is even offered.
    for (const auto& [path, found] : plan(mac, "/Applications/Com.app"))
        ADD_FAILURE() << "a one-label identifier matched " << path << " (" << found.matchedBy
                      << ")";

    // A folder named like the vendor of an installed browser is offered, unselected, naming it.
    const auto google = plan(mac, "/Applications/Google.app");
    // ASSERT rather than EXPECT, so the at() calls below cannot throw on a missing key.
    ASSERT_TRUE(google.contains("/Users/alex/Library/Application Support/Google"));
    // Offered but not preselected, because an installed application also claims the folder.
    EXPECT_FALSE(google.at("/Users/alex/Library/Application Support/Google").selected);
    // The reason must name the other claimant, so the user sees why the item was left unselected.
    EXPECT_THAT(google.at("/Users/alex/Library/Application Support/Google").matchedBy,
                ::testing::HasSubstr("shared with Chrome"));
    // Chrome's cache is named by Chrome's full identifier, which Google.app's identifier does not
    // share, so it must not be offered at all.
    EXPECT_FALSE(google.contains("/Users/alex/Library/Caches/com.google.Chrome"));
    // The same shared-vendor rule holds for the system-wide /Library copy of the vendor folder.
    ASSERT_TRUE(google.contains("/Library/Application Support/Google"));
    EXPECT_FALSE(google.at("/Library/Application Support/Google").selected);

    // Two bundles with one identifier: the plan says so and selects nothing they share.
    const auto built = ArtifactScanner::buildUninstallPlan(
        mac.host(), mac.path("/Applications/Copies/Editor Copy.app"));
    // Exactly one coverage warning, and it points at the other bundle that carries the same
    // identifier.
    ASSERT_EQ(built.coverageWarnings.size(), 1u);
    EXPECT_EQ(built.coverageWarnings[0].path, mac.path("/Applications/Editor.app"));
    std::set<std::string> offered;
    // Every artifact of the copy must be unselected and marked as shared with Editor, so by
    // default nothing the installed editor uses would be removed.
    for (const auto& a : built.artifacts) {
        if (a.category == ArtifactCategory::appBundle) continue;
        offered.insert(mac.host().macPath(a.path).value_or(a.path));
        EXPECT_FALSE(a.selected) << a.path;
        EXPECT_THAT(a.matchedBy, ::testing::HasSubstr("shared with Editor")) << a.path;
    }
    // The installed editor's privileged helper and launch agent are still listed, only unselected,
    // so the user can see what the identifier reaches.
    EXPECT_TRUE(offered.contains("/Library/PrivilegedHelperTools/com.acme.editor.helper"));
    EXPECT_TRUE(offered.contains("/Users/alex/Library/LaunchAgents/com.acme.editor.agent.plist"));

    // Apple's folders never match a name; well-known tool folders and the Trash are no dotfiles.
    EXPECT_FALSE(plan(mac, "/Applications/AddressBook.app")
                     .contains("/Users/alex/Library/Application Support/AddressBook"));
    // A bundle whose name contains a tool's name must not reach that tool's dotfolder.
    const auto gnupg = plan(mac, "/Applications/GnuPG Helper.app");
    EXPECT_FALSE(gnupg.contains("/Users/alex/.gnupg"));
    // The Trash is not a dotfile of any application, even though its name starts with a dot.
    EXPECT_FALSE(gnupg.contains("/Users/alex/.Trash"));
}

// Each naming rule the planner applies to one application is checked by its exact reason text,
// with one vendor and a team identifier taken from the code signature.
TEST(PlanOwnership, WiderRulesFindWhatRealApplicationsLeaveEachWithItsReason) {
    const testing::BuiltMac mac(json{
        {"apps",
         {{{"path", "/Applications/Quill Edit 3.app"},
           {"info", {{"CFBundleIdentifier", "com.quillsoft.quill"}}},
           {"signature", {{"teamIdentifier", "QS12345678"}}}},
          app("/Applications/Other.app", "org.other.other")}},
        {"directories",
         {dir("~/Library/Application Support/Quill Edit 4"),
          dir("~/Library/Application Support/Quill Edit (Safe Mode)"),
          dir("~/Library/Caches/com.quillsoft.quill.ShipIt"),
          dir("~/Library/Caches/com.quillsoft.quillUpdater"),
          dir("~/Library/Caches/com.quillsoft.crashreporter"), dir("~/Library/Logs/QuillSoft.log"),
          dir("~/Library/Group Containers/QS12345678.shared"),
          dir("~/Library/Application Scripts/group.com.quillsoft"),
          dir("~/Library/Caches/com.apple.helpd/Generated/com.quillsoft.quill.help"),
          dir("~/.quilledit"), dir("~/Library/Application Support/Mozilla/NativeMessagingHosts")}},
        {"files",
         {{{"path",
            "~/Library/Application Support/com.apple.sharedfilelist/"
            "com.apple.LSSharedFileList.ApplicationRecentDocuments/com.quillsoft.quill.sfl3"}},
          {{"path",
            "~/Library/Application Support/Mozilla/NativeMessagingHosts/com.quillsoft.quill.json"}},
          {{"path", "/Library/PrivilegedHelperTools/com.quillsoft.quillHelper"}},
          {{"path", "/Library/Logs/Quill Edit.log"}},
          {{"path", "~/Library/Preferences/org.other.quill.plist"}}}},
    });
    // Other.app is of a different vendor, so Quill Edit 3 is its vendor's only installed
    // application.
    const auto found = plan(mac, "/Applications/Quill Edit 3.app");
    // Paths are written with "~/" and mapped to the Mac home below. For example, "Quill Edit 4"
    // shares the name "Quill Edit" with the bundle, differs only in its version number, and is
    // matched as "App Name with Version (Quill Edit 3)".
    const std::map<std::string, std::string> expected{
        {"~/Library/Application Support/Quill Edit 4", "App Name with Version (Quill Edit 3)"},
        {"~/Library/Application Support/Quill Edit (Safe Mode)",
         "App Name with Version (Quill Edit 3)"},
        {"~/Library/Caches/com.quillsoft.quill.ShipIt", "Bundle ID (com.quillsoft.quill)"},
        {"~/Library/Caches/com.quillsoft.quillUpdater", "Bundle ID Variant (com.quillsoft.quill)"},
        {"~/Library/Caches/com.quillsoft.crashreporter", "Vendor Identifier (com.quillsoft)"},
        {"~/Library/Logs/QuillSoft.log", "Vendor Name (quillsoft)"},
        {"~/Library/Group Containers/QS12345678.shared", "Team ID (QS12345678)"},
        {"~/Library/Application Scripts/group.com.quillsoft",
         "App Group of Vendor (com.quillsoft)"},
        {"~/Library/Caches/com.apple.helpd/Generated/com.quillsoft.quill.help",
         "Help Index (Bundle ID (com.quillsoft.quill))"},
        {"~/.quilledit", "User Dotfile by Name (quilledit)"},
        {"~/Library/Application Support/com.apple.sharedfilelist/"
         "com.apple.LSSharedFileList.ApplicationRecentDocuments/com.quillsoft.quill.sfl3",
         "Recent Items List (Bundle ID (com.quillsoft.quill))"},
        {"~/Library/Application Support/Mozilla/NativeMessagingHosts/com.quillsoft.quill.json",
         "Browser Native Messaging Host (Bundle ID (com.quillsoft.quill))"},
        {"/Library/PrivilegedHelperTools/com.quillsoft.quillHelper",
         "Bundle ID Variant (com.quillsoft.quill)"},
        {"/Library/Logs/Quill Edit.log", "App Name Prefix (Quill Edit 3)"},
    };
    // Every expected path must be present with exactly this reason; items the planner finds beyond
    // these are not checked here.
    for (const auto& [path, reason] : expected) {
        // Expands "~/" to the fixture's home under /Users, the form plan() keys its map by;
        // absolute paths pass through unchanged.
        const std::string mac = path.starts_with("~/") ? "/Users/alex/" + path.substr(2) : path;
        // ASSERT, so found.at() on the next line cannot throw.
        ASSERT_TRUE(found.contains(mac)) << path;
        EXPECT_EQ(found.at(mac).matchedBy, reason) << path;
    }
    // The vendor's last application: its vendor's and team's things are selected too.
    EXPECT_TRUE(found.at("/Users/alex/Library/Caches/com.quillsoft.crashreporter").selected);
    EXPECT_TRUE(found.at("/Users/alex/Library/Group Containers/QS12345678.shared").selected);
    // A file that ends in "quill" but sits under another vendor's identifier prefix must not be
    // taken on that word alone.
    EXPECT_FALSE(found.contains("/Users/alex/Library/Preferences/org.other.quill.plist"));
}

// Acme Draw and Acme Paint share the vendor prefix com.acme and the folder named Acme, so removing
// one application must leave what the other still uses.
TEST(PlanOwnership, AVendorsSharedThingsStayUnselectedWhileAnotherOfItsAppsIsInstalled) {
    const testing::BuiltMac mac(json{
        {"apps",
         {app("/Applications/Acme Draw.app", "com.acme.draw"),
          app("/Applications/Acme Paint.app", "com.acme.paint")}},
        {"directories",
         {dir("~/Library/Application Support/Acme/draw"),
          dir("~/Library/Application Support/Acme/paint"),
          dir("~/Library/Caches/com.acme.crashreporter"), dir("~/Library/Caches/com.acme.paint")}},
    });
    // Acme Draw is planned while Acme Paint stays installed.
    const auto found = plan(mac, "/Applications/Acme Draw.app");
    // The subfolder named for Draw is its own and is preselected.
    EXPECT_TRUE(found.at("/Users/alex/Library/Application Support/Acme/draw").selected);
    for (const char* shared : {"/Users/alex/Library/Application Support/Acme",
                               "/Users/alex/Library/Caches/com.acme.crashreporter"}) {
        // The vendor folder and the vendor's crash reporter cache are offered, since Draw may have
        // created them.
        ASSERT_TRUE(found.contains(shared)) << shared;
        EXPECT_FALSE(found.at(shared).selected) << shared;
        // The reason must name Acme Paint, the installed application that keeps them in use.
        EXPECT_THAT(found.at(shared).matchedBy, ::testing::HasSubstr("shared with Acme Paint"));
    }
    // What is named for Paint's identifier or its product folder is not offered at all.
    EXPECT_FALSE(found.contains("/Users/alex/Library/Caches/com.acme.paint"));
    EXPECT_FALSE(found.contains("/Users/alex/Library/Application Support/Acme/paint"));
}

}  // namespace
}  // namespace tarnwick
