// How real applications name what they leave, each rule with its reason, and beside each
// rule what it must not take: a look-alike of another installed application, a generic
// word, a framework of another vendor.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "BuiltMac.h"
#include "core/planner/ArtifactScanner.h"

namespace tarnwick {
namespace {

using nlohmann::json;

json app(const std::string& path, const std::string& identifier, json embedded = json::array()) {
    return {{"path", path},
            {"info", {{"CFBundleIdentifier", identifier}}},
            {"embedded", std::move(embedded)}};
}
json dir(const std::string& path) {
    return {{"path", path}};
}
json file(const std::string& path) {
    return {{"path", path}, {"content", "x\n"}};
}

struct Found {
    std::string matchedBy;
    bool selected = false;
};

std::string macPath(const std::string& path) {
    return path.starts_with("~/") ? "/Users/alex/" + path.substr(2) : path;
}

std::map<std::string, Found> plan(const testing::BuiltMac& mac, const std::string& appPath) {
    const auto built = ArtifactScanner::buildUninstallPlan(mac.host(), mac.path(appPath));
    std::map<std::string, Found> found;
    for (const auto& a : built.artifacts)
        if (a.category != ArtifactCategory::appBundle)
            found[mac.host().macPath(a.path).value_or(a.path)] = {a.matchedBy, a.selected};
    return found;
}

struct Expected {
    std::string path;
    std::string reason;  // the whole reason, or its start when `shared` names an owner
    bool selected;
};

struct Case {
    std::string rule;
    json apps;
    json directories;
    json files;
    std::string target;
    std::vector<Expected> found;
    std::vector<std::string> absent;  // look-alikes the rule must not take
};

std::vector<Case> cases() {
    return {
        {"an identifier a framework made from the name",
         {app("/Applications/Harbor.app", "io.harborhq.harbor"),
          app("/Applications/Harbor Tools.app", "com.electron.harbor-tools")},
         {},
         {file("~/Library/Preferences/com.electron.harbordesktop.plist"),
          file("~/Library/Preferences/com.electron.harbor-frontend.plist"),
          file("~/Library/Preferences/org.mozilla.harbor.plist"),
          file("~/Library/Preferences/com.electron.harbor-tools.plist"),
          file("~/Library/Preferences/com.electron.harborview.plist"),
          file("~/Library/Preferences/com.electron.harbor.extra.plist")},
         "/Applications/Harbor.app",
         {
             {"~/Library/Preferences/com.electron.harbordesktop.plist",
              "Identifier Ending in App Name (Harbor)", true},
             {"~/Library/Preferences/com.electron.harbor-frontend.plist",
              "Identifier Ending in App Name (Harbor)", true},
         },
         {"~/Library/Preferences/org.mozilla.harbor.plist",
          "~/Library/Preferences/com.electron.harbor-tools.plist",
          "~/Library/Preferences/com.electron.harborview.plist",
          "~/Library/Preferences/com.electron.harbor.extra.plist"}},
        {"a name with a space in an identifier",
         {app("/Applications/Tide Browser.app", "org.tideproject.tidebrowser")},
         {},
         {file("~/Library/Preferences/org.mozilla.tide browser.plist"),
          file("~/Library/Application Support/com.apple.sharedfilelist/"
               "com.apple.LSSharedFileList.ApplicationRecentDocuments/org.mozilla.tide "
               "browser.sfl3"),
          file("~/Library/Preferences/org.mozilla.tide.plist")},
         "/Applications/Tide Browser.app",
         {{"~/Library/Preferences/org.mozilla.tide browser.plist",
           "Identifier Ending in App Name (Tide Browser)", true},
          {"~/Library/Application Support/com.apple.sharedfilelist/"
           "com.apple.LSSharedFileList.ApplicationRecentDocuments/org.mozilla.tide browser.sfl3",
           "Recent Items List (Identifier Ending in App Name (Tide Browser))", true}},
         {"~/Library/Preferences/org.mozilla.tide.plist"}},
        {"the family of the app's own extension and the product's own domain",
         {app("/Applications/Meetly.app", "BigCo-Systems.Meetly",
              {{{"path", "Contents/PlugIns/Safari.appex"},
                {"info", {{"CFBundleIdentifier", "com.bigco.meetly.SafariExtension"}}}},
               {{"path", "Contents/Frameworks/Kit.framework/Versions/A/Updater.app"},
                {"info", {{"CFBundleIdentifier", "org.kitmaker.toolkit.Updater"}}}}}),
          app("/Applications/Meetly Rooms.app", "com.bigco.meetly.rooms")},
         {dir("~/Library/Caches/com.bigco.meetly.1"),
          dir("~/Library/Group Containers/group.com.bigco.meetly.shared"),
          dir("~/Library/Caches/com.bigco.meetly.rooms"),
          dir("~/Library/Caches/org.kitmaker.toolkit.1")},
         {file("~/Library/Preferences/com.meetly.plist"),
          file("~/Library/Preferences/com.meetlyish.plist")},
         "/Applications/Meetly.app",
         // A second app of the extension's vendor is installed: shared, unselected, named.
         {{"~/Library/Caches/com.bigco.meetly.1",
           "Identifier Family (com.bigco.meetly) \u2014 shared with Meetly Rooms", false},
          {"~/Library/Group Containers/group.com.bigco.meetly.shared",
           "Identifier Family (com.bigco.meetly) \u2014 shared with Meetly Rooms", false},
          {"~/Library/Preferences/com.meetly.plist",
           "Product Domain (com.meetly) \u2014 shared with Meetly Rooms", false}},
         {"~/Library/Caches/com.bigco.meetly.rooms", "~/Library/Caches/org.kitmaker.toolkit.1",
          "~/Library/Preferences/com.meetlyish.plist"}},
        {"the family when the app is its vendor's last",
         {app("/Applications/Meetly.app", "BigCo-Systems.Meetly",
              {{{"path", "Contents/PlugIns/Safari.appex"},
                {"info", {{"CFBundleIdentifier", "com.bigco.meetly.SafariExtension"}}}},
               {{"path", "Contents/PlugIns/Widget.appex"},
                {"info", {{"CFBundleIdentifier", "com.bigco.player.Widget"}}}}})},
         {dir("~/Library/Caches/com.bigco.meetly.1")},
         {file("~/Library/Preferences/com.meetly.plist"),
          file("~/Library/Preferences/com.player.tool.plist")},
         "/Applications/Meetly.app",
         {{"~/Library/Caches/com.bigco.meetly.1", "Identifier Family (com.bigco.meetly)", true},
          {"~/Library/Preferences/com.meetly.plist", "Product Domain (com.meetly)", true}},
         // "player" is not the app's name: com.player is someone else's.
         {"~/Library/Preferences/com.player.tool.plist"}},
        {"a vendor named like the app",
         {app("/Applications/Proxly.app", "com.proxly.NSProxly"),
          app("/Applications/Widget Pro.app", "com.widgetco.pro")},
         {},
         {file("~/Library/Preferences/com.proxly.iconmanager.plist"),
          file("~/Library/Preferences/com.widgetco.iconmanager.plist")},
         "/Applications/Proxly.app",
         {{"~/Library/Preferences/com.proxly.iconmanager.plist",
           "Namesake Vendor Identifier (com.proxly)", true}},
         {"~/Library/Preferences/com.widgetco.iconmanager.plist"}},
        {"a vendor named like the app, with another of its apps installed",
         {app("/Applications/Proxly.app", "com.proxly.NSProxly"),
          app("/Applications/Proxly Tunnel.app", "com.proxly.tunnel")},
         {},
         {file("~/Library/Preferences/com.proxly.iconmanager.plist"),
          file("~/Library/Preferences/com.proxly.tunnel.plist")},
         "/Applications/Proxly.app",
         {{"~/Library/Preferences/com.proxly.iconmanager.plist",
           "Namesake Vendor Identifier (com.proxly) \u2014 shared with Proxly Tunnel", false}},
         {"~/Library/Preferences/com.proxly.tunnel.plist"}},
        {"the name without its edition word, and a domain bought for the name",
         {app("/Applications/Shotty X.app", "pl.shottyweb.shottyx")},
         {dir("~/Library/Application Support/Shotty"),
          dir("~/Library/Application Support/Shottyware")},
         {file("~/Library/Preferences/com.getshotty.app.plist"),
          file("~/Library/Preferences/com.forgetshotty.app.plist")},
         "/Applications/Shotty X.app",
         {{"~/Library/Application Support/Shotty", "App Name without Edition (Shotty X)", true},
          {"~/Library/Preferences/com.getshotty.app.plist", "Vendor Domain Named by App (Shotty X)",
           true}},
         {"~/Library/Application Support/Shottyware",
          "~/Library/Preferences/com.forgetshotty.app.plist"}},
        {"a software identification tag of the vendor",
         {app("/Applications/Acme Paint.app", "com.acme.paint"),
          app("/Applications/Acme Draw.app", "com.acme.draw")},
         {dir("/Library/Application Support/regid.1986-12.com.acme"),
          dir("~/Library/Application Support/regid.1.com.acme"),
          dir("~/Library/Application Support/regid.1.com.acmeish")},
         {},
         "/Applications/Acme Paint.app",
         {{"/Library/Application Support/regid.1986-12.com.acme",
           "Software Identification Tag (com.acme) — shared with Acme Draw", false},
          {"~/Library/Application Support/regid.1.com.acme",
           "Software Identification Tag (com.acme) — shared with Acme Draw", false}},
         {"~/Library/Application Support/regid.1.com.acmeish"}},
        {"the name without its edition word inside the vendor's identifiers",
         {app("/Applications/Stash Drive Client.app", "com.stashco.CloudUI")},
         {},
         {file("~/Library/Application Support/com.apple.sharedfilelist/"
               "com.apple.LSSharedFileList.ApplicationRecentDocuments/"
               "com.stashco.stashdrive.finderhelper.sfl2")},
         "/Applications/Stash Drive Client.app",
         {{"~/Library/Application Support/com.apple.sharedfilelist/"
           "com.apple.LSSharedFileList.ApplicationRecentDocuments/"
           "com.stashco.stashdrive.finderhelper.sfl2",
           "Recent Items List (Vendor Identifier (com.stashco))", true}},
         {}},
        {"the name without the vendor's word",
         {app("/Applications/Acme Creative Suite.app", "com.acme.suite"),
          app("/Applications/Acme Draw.app", "com.acme.draw")},
         {dir("~/Library/Logs/CreativeSuite"), dir("~/Library/Logs/Draw")},
         {},
         "/Applications/Acme Creative Suite.app",
         {{"~/Library/Logs/CreativeSuite", "App Name without Vendor (Acme Creative Suite)", true}},
         {}},
        {"no name without the vendor's word when one word remains",
         {app("/Applications/Acme Draw.app", "com.acme.draw")},
         {dir("~/Library/Logs/Draw")},
         {},
         "/Applications/Acme Draw.app",
         {},
         {"~/Library/Logs/Draw"}},
        {"a toolkit's rc files",
         {app("/Applications/Kritter.app", "org.kritter")},
         {},
         {file("~/Library/Preferences/kritterrc"), file("~/Library/Preferences/kritterdisplayrc"),
          file("~/Library/Preferences/kritterx.rc")},
         "/Applications/Kritter.app",
         {{"~/Library/Preferences/kritterrc", "App Name rc File (Kritter)", true},
          {"~/Library/Preferences/kritterdisplayrc", "App Name rc File (Kritter)", true}},
         {"~/Library/Preferences/kritterx.rc"}},
        {"no rc file by a short name",
         {app("/Applications/Kite.app", "org.kite")},
         {},
         {file("~/Library/Preferences/kiterc")},
         "/Applications/Kite.app",
         {},
         {"~/Library/Preferences/kiterc"}},
        {"helper words, the compact dotfile and iCloud container states",
         {app("/Applications/zingo.us.app", "us.zingo.xos")},
         {dir("~/.zingous"), dir("~/.zingousb"),
          dir("~/Library/Application Support/CloudDocs/session/containers/iCloud.us.zingo.meet"),
          dir("~/Library/Application Support/CloudDocs/session/containers/iCloud.com.other.app")},
         {file("~/Library/Logs/zingoinstall.log"), file("~/Library/Logs/zingometer.log")},
         "/Applications/zingo.us.app",
         {{"~/Library/Logs/zingoinstall.log", "Vendor Name with Helper Word (zingo)", true},
          {"~/.zingous", "User Dotfile by Compact Name (zingo.us)", true},
          {"~/Library/Application Support/CloudDocs/session/containers/iCloud.us.zingo.meet",
           "iCloud Container State (Vendor Identifier (us.zingo))", false}},
         {"~/.zingousb", "~/Library/Logs/zingometer.log",
          "~/Library/Application Support/CloudDocs/session/containers/iCloud.com.other.app"}},
        {"a library folder's name written as a URL, paths.d and launch folder entries",
         {app("/Applications/Chatter.app", "com.chatterhq.chatter")},
         {dir("~/Library/Application%20Support/chatter"),
          dir("~/Library/Application%20Support/other"), dir("~/Library/Odd%20Place/chatter"),
          dir("~/Library/LaunchAgents/com.chatterhq.chatter"),
          dir("~/Library/LaunchAgents/Chatter")},
         {file("/private/etc/paths.d/com.chatterhq.chatter.cli")},
         "/Applications/Chatter.app",
         {{"~/Library/Application%20Support/chatter",
           "Misencoded Library Folder (Application%20Support): App Name (Chatter)", true},
          {"~/Library/LaunchAgents/com.chatterhq.chatter",
           "Launch Folder Entry (Bundle ID (com.chatterhq.chatter))", true},
          {"~/Library/LaunchAgents/Chatter", "Launch Folder Entry (App Name (Chatter))", false},
          {"/private/etc/paths.d/com.chatterhq.chatter.cli", "Bundle ID (com.chatterhq.chatter)",
           true}},
         {"~/Library/Application%20Support/other", "~/Library/Odd%20Place/chatter"}},
        {"system items: the application's own go with it, what a sibling shares and what "
         "other software loads stay listed only",
         {app("/Applications/Chatter.app", "com.chatterhq.chatter"),
          app("/Applications/Chatter Meet.app", "com.chatterhq.meet")},
         {dir("/Library/Application Support/ChatterHQ"),
          dir("/Library/Frameworks/Chatter.framework"), dir("/Library/Chatter"),
          dir("/Library/ChatterHQ"), dir("/Library/Fonts/Chatter")},
         {file("/Library/PrivilegedHelperTools/com.chatterhq.chatter.helper"),
          file("/Library/Logs/DiagnosticReports/Chatter_2024-05-01-101010_Mac.ips"),
          file("~/Library/LaunchAgents/com.chatterhq.chatter.agent.plist"),
          file("~/Library/LaunchAgents/com.chatterhq.meet.agent.plist")},
         "/Applications/Chatter.app",
         {{"/Library/PrivilegedHelperTools/com.chatterhq.chatter.helper",
           "Bundle ID (com.chatterhq.chatter)", true},
          {"/Library/Logs/DiagnosticReports/Chatter_2024-05-01-101010_Mac.ips",
           "System DiagnosticReport (Chatter)", true},
          {"~/Library/LaunchAgents/com.chatterhq.chatter.agent.plist",
           "Bundle ID (com.chatterhq.chatter)", true},
          {"/Library/Application Support/ChatterHQ",
           "System Vendor Folder (ChatterHQ) \u2014 shared with Chatter Meet", false},
          {"/Library/Frameworks/Chatter.framework", "App Name (Chatter)", false},
          {"/Library/Chatter", "App Name (Chatter)", true},
          {"/Library/ChatterHQ", "System Vendor Folder (ChatterHQ) \u2014 shared with Chatter Meet",
           false}},
         {"~/Library/LaunchAgents/com.chatterhq.meet.agent.plist", "/Library/Fonts",
          "/Library/Fonts/Chatter"}},
    };
}

TEST(NamingRules, EachRuleFindsItsItemAndLeavesTheLookAlikes) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.rule);
        const testing::BuiltMac mac(
            json{{"apps", c.apps},
                 {"directories", c.directories.is_null() ? json::array() : c.directories},
                 {"files", c.files.is_null() ? json::array() : c.files}});
        const auto found = plan(mac, c.target);
        for (const Expected& e : c.found) {
            const std::string path = macPath(e.path);
            ASSERT_TRUE(found.contains(path)) << e.path;
            EXPECT_EQ(found.at(path).matchedBy, e.reason) << e.path;
            EXPECT_EQ(found.at(path).selected, e.selected) << e.path;
        }
        for (const std::string& path : c.absent)
            EXPECT_FALSE(found.contains(macPath(path)))
                << path << " (" << found.at(macPath(path)).matchedBy << ")";
    }
}

}  // namespace
}  // namespace tarnwick
