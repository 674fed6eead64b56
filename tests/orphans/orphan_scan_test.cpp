/*
 * End-to-end tests of the orphan scan: each builds a Mac from a JSON description of applications,
 * folders, files, symlinks, receipts, keychain items, handler bindings and LaunchServices
 * registrations, runs scan on its host, and checks the vendor groups, their items and reasons, the
 * installed-application count and coverage warnings. The cases show vendors learnt from
 * reverse-DNS names and receipts, installed applications claiming their vendor's identifiers,
 * later passes adding word-named traces only for learnt vendors, and scanning leaving the Mac
 * unchanged whatever the progress callback or tool speed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "MacDescription.h"
#include "TreeSnapshot.h"
#include "core/orphans/LaunchServicesTraces.h"
#include "core/orphans/OrphanScanner.h"

namespace tarnwick::OrphanScanner {
namespace {

using nlohmann::json;
using testing::description::app;
using testing::description::dir;

// Describes a file by path and size for BuiltMac.
json file(const std::string& path, std::int64_t size = 0) {
    return {{"path", path}, {"size", size}};
}
// Describes a file with exact text content, for traces judged by what their text says.
json text(const std::string& path, const std::string& content) {
    return {{"path", path}, {"content", content}};
}

// Returns the group with that identifier, or nullptr; the pointer points into result and is valid
// only while result lives.
const OrphanGroup* group(const OrphanScanResult& result, const std::string& identifier) {
    for (const auto& g : result.groups)
        if (g.identifier == identifier) return &g;
    return nullptr;
}

// Collects each item's matchedBy text in the group's item order.
std::vector<std::string> reasons(const OrphanGroup& g) {
    std::vector<std::string> out;
    for (const auto& item : g.items) out.push_back(item.matchedBy);
    return out;
}

// The cache name com.acme.sync teaches vendor "com.acme" with product "sync"; that then lets the
// Acme folder, which holds no identifier, join as a second trace, giving "High (2 traces)". The
// cache's size counts its 40000-byte file, hence at least 40000.
TEST(OrphanScan, ACacheTeachesTheVendorAndItsFolderJoins) {
    const testing::BuiltMac mac(
        json{{"directories", json::array({dir("~/Library/Caches/com.acme.sync"),
                                          dir("~/Library/Application Support/Acme")})},
             {"files", json::array({file("~/Library/Caches/com.acme.sync/db", 40000)})}});
    const auto result = scan(mac.host());
    ASSERT_EQ(result.groups.size(), 1u);
    const OrphanGroup& g = result.groups[0];
    EXPECT_EQ(g.identifier, "com.acme");
    EXPECT_EQ(g.displayName, "Acme (Sync)");
    EXPECT_EQ(g.confidence, "High (2 traces)");
    EXPECT_THAT(reasons(g), ::testing::ElementsAre("Reverse-DNS (com.acme.sync)",
                                                   "Uninstalled vendor folder (acme)"));
    EXPECT_EQ(g.items[0].path, mac.path("/Users/alex/Library/Caches/com.acme.sync"));
    EXPECT_EQ(g.items[0].locationLabel, "~/Library/Caches");
    EXPECT_GE(g.items[0].sizeBytes, 40000);
    EXPECT_FALSE(g.items[0].requiresAdmin);
    EXPECT_FALSE(g.items[0].selected);
    EXPECT_EQ(result.installedAppCount, 0);
}

// An installed application owns what its vendor's identifiers name; only a registration
// of a gone product of the vendor lifts that for the product's own identifier.
TEST(OrphanScan, AnInstalledVendorOwnsItsIdentifiersUnlessAGoneProductIsRegistered) {
    json description{{"apps", json::array({app("/Applications/Other.app", "com.acme.other")})},
                     {"directories",
                      json::array({dir("~/Library/Caches/com.acme.sync"),
                                   dir("~/Library/Application Support/Acme"),
                                   dir("~/Library/Caches/com.acme.other.cache"),
                                   dir("/Library/LaunchDaemons/com.acme.helper.plist"),
                                   dir("~/Library/Group Containers/ABCDE12345.com.acme.shared")})}};
    {
        // With com.acme.other installed, every com.acme trace, including the team-prefixed Group
        // Container and the LaunchDaemon plist, is owned and nothing is reported.
        const testing::BuiltMac mac(description);
        const auto result = scan(mac.host());
        EXPECT_TRUE(result.groups.empty());
        EXPECT_EQ(result.installedAppCount, 1);
    }
    description["launchServicesRegistrations"] =
        json::array({{{"path", "/Applications/Acme Sync.app"},
                      {"identifier", "com.acme.sync"},
                      {"name", "Acme Sync"}}});
    // Registering the gone Acme Sync bundle frees only com.acme.sync: its cache forms a group
    // under that identifier, while the Acme folder, the helper plist and the other identifiers
    // stay owned by the installed application.
    const testing::BuiltMac mac(description);
    const auto result = scan(mac.host());
    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_EQ(result.groups[0].identifier, "com.acme.sync");
    EXPECT_EQ(result.groups[0].displayName, "Acme sync");
    ASSERT_EQ(result.groups[0].items.size(), 1u);
    EXPECT_EQ(result.groups[0].items[0].path, mac.path("/Users/alex/Library/Caches/com.acme.sync"));
}

// Seven folders, and only the three acme traces from different first-pass places, a team-prefixed
// Group Container, a system /Library folder and a WebKit compound cache name, end up reported, all
// in one group; the Apple, com.applesoft, com.tarnwick and dot-named caches give nothing.
TEST(OrphanScan, FirstPassTextsAndSystemRows) {
    const testing::BuiltMac mac(json{
        {"directories",
         json::array({dir("~/Library/Group Containers/ABCDE12345.com.acme.shared"),
                      dir("/Library/Application Support/com.acme.sync"),
                      dir("$DARWIN_USER_CACHE_DIR/com.apple.WebKit.Networking+com.acme.browser"),
                      dir("~/Library/Caches/com.apple.Safari"),
                      dir("~/Library/Caches/com.applesoft.tool"),
                      dir("~/Library/Caches/com.tarnwick.app"),
                      dir("~/Library/Caches/.com.hidden.thing")})}});
    const auto result = scan(mac.host());
    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_THAT(reasons(result.groups[0]),
                ::testing::UnorderedElementsAre("Orphaned Group Container (com.acme.shared)",
                                                "System /Library (com.acme.sync)",
                                                "WebKit cache (com.acme.browser)"));
    // Only the item under /Library/Application Support needs admin; the home and per-user cache
    // items do not.
    for (const auto& item : result.groups[0].items)
        EXPECT_EQ(item.requiresAdmin, item.locationLabel == "/Library/Application Support")
            << item.path;
}

// No folder here carries a reverse-DNS identifier, so no vendor is learnt and the Acme folders,
// keychain item and handler binding, all found only by word, are not reported.
TEST(OrphanScan, WithoutSeedsNoWordNamedTraceIsReported) {
    const testing::BuiltMac mac(json{
        {"directories", json::array({dir("~/Library/Application Support/Acme"), dir("~/.acme"),
                                     dir("/Users/Shared/Acme Data")})},
        {"keychainItems", json::array({{{"class", "genericPassword"}, {"label", "Acme"}}})},
        {"handlerBindings",
         json::array({{{"LSHandlerURLScheme", "acme"}, {"LSHandlerRoleAll", "com.acme.app"}}})}});
    EXPECT_TRUE(scan(mac.host()).groups.empty());
}

// One reverse-DNS preference teaches vendor acme with product syncer; each later pass then adds a
// reason, covering Caches, ~/Library, /Library and /Users/Shared folders, the per-user temp
// folder, dotfiles, Internet plug-ins, an Office add-in, a diagnostic report, and an uninstaller
// log whose text names com.acme.syncer.
TEST(OrphanScan, EveryLaterPassFindsTheSeededVendor) {
    const testing::BuiltMac mac(json{
        {"directories",
         json::array({dir("~/Library/Preferences/com.acme.syncer.plist"),
                      dir("~/Library/Caches/Syncer"), dir("~/Library/Acme"), dir("/Library/Syncer"),
                      dir("/Users/Shared/AcmeSync"), dir("$DARWIN_USER_TEMP_DIR/x.com.acme.y"),
                      dir("~/.acme"), dir("~/.config/syncer"),
                      dir("~/Library/Internet Plug-Ins/AcmePlugin.plugin"),
                      dir("/Library/Application Support/Microsoft/Office365/User Content.localized/"
                          "Startup/PowerPoint/acme.ppam")})},
        {"files", json::array({file("~/Library/Logs/DiagnosticReports/AcmeSync-2024.ips"),
                               text("/Library/Application Support/uninst-2024.log",
                                    "Removing com.acme.syncer\n")})}});
    const auto result = scan(mac.host());
    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_EQ(result.groups[0].displayName, "Acme (Syncer)");
    EXPECT_THAT(
        reasons(result.groups[0]),
        ::testing::UnorderedElementsAre(
            "Reverse-DNS (com.acme.syncer)", "Uninstalled product folder (syncer)",
            "Direct ~/Library vendor folder", "Direct /Library vendor folder (Syncer)",
            "Uninstalled vendor data (acme)", "Uninstalled vendor data (com.acme)",
            "User dotfile/config (acme)", "User dotfile/config (syncer)", "Internet plugin (acme)",
            "Diagnostic report", "Vendor uninstaller log (acme)", "Office add-in leftover (acme)"));
}

// A command-line link whose target went with the vendor's application or folder
// is a leftover; a link that still leads somewhere, or into another vendor's
// place, is not. Targets are the Mac's own paths, judged inside the Mac.
TEST(OrphanScan, DanglingCommandLineLinksIntoAGoneVendorsPlaces) {
    // Describes a symlink in /usr/local/bin that points to the given target.
    const auto link = [](const std::string& name, const std::string& target) {
        return json{{"path", "/usr/local/bin/" + name}, {"target", target}};
    };
    const testing::BuiltMac mac(json{
        {"directories", json::array({dir("~/Library/Preferences/com.acme.syncer.plist")})},
        {"files", json::array({text("/Library/Application Support/AcmeLive/tool", "#!/bin/sh\n")})},
        {"symlinks",
         json::array({link("acme-sync", "/Applications/Acme Syncer.app/Contents/MacOS/acme"),
                      link("syncer", "/Library/Application Support/com.acme.syncer/bin/syncer"),
                      link("syncer-relative", "../../../opt/Syncer/bin/syncer"),
                      link("acme-live", "/Library/Application Support/AcmeLive/tool"),
                      link("other", "/Applications/Other Vendor.app/Contents/MacOS/other"),
                      link("plain-env", "/usr/bin/env")})}});
    // Three links are reported: two absolute ones into a gone Acme app and a gone com.acme.syncer
    // folder, and a relative one resolved from /usr/local/bin up three levels to
    // /opt/Syncer/bin/syncer, which is how its reason spells it. acme-live still reaches an
    // existing file, other points into another vendor's app, and plain-env at a system tool.
    const auto result = scan(mac.host());
    ASSERT_EQ(result.groups.size(), 1u);
    std::vector<std::string> links;
    for (const auto& item : result.groups[0].items) {
        // The preference plist is in the group too; only the link items are checked here.
        if (item.locationLabel != "/usr/local/bin") continue;
        links.push_back(item.path.substr(mac.path("/usr/local/bin/").size()) + " " +
                        item.matchedBy);
        EXPECT_TRUE(item.isSymlink) << item.path;
        EXPECT_EQ(item.kind, OrphanItemKind::file) << item.path;
    }
    EXPECT_THAT(links, ::testing::UnorderedElementsAre(
                           "acme-sync Dangling command-line link to /Applications/Acme "
                           "Syncer.app/Contents/MacOS/acme",
                           "syncer Dangling command-line link to /Library/Application "
                           "Support/com.acme.syncer/bin/syncer",
                           "syncer-relative Dangling command-line link to /opt/Syncer/bin/syncer"));
}

// Besides the reverse-DNS preference and the group.-prefixed container, the product word finds a
// Logs folder spelt "Vpn" and a log whose text says "VPN"; the log that says only lowercase "vpn"
// is not reported.
TEST(OrphanScan, LogSubsystemFoldersAsOnACaseInsensitiveDisk) {
    const testing::BuiltMac mac(
        json{{"directories", json::array({dir("~/Library/Group Containers/group.com.acme.vpn")})},
             {"files", json::array({file("~/Library/Preferences/com.acme.vpn.plist"),
                                    file("~/Library/Logs/Vpn/acme-engine.log"),
                                    text("~/Library/Logs/vpnlog.txt", "Starting VPN service\n"),
                                    text("~/Library/Logs/vpnlog-other.txt", "Starting vpn\n")})}});
    const auto result = scan(mac.host());
    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_THAT(reasons(result.groups[0]),
                ::testing::UnorderedElementsAre("Reverse-DNS (com.acme.vpn)",
                                                "Orphaned Group Container (com.acme.vpn)",
                                                "Uninstalled vendor subsystem logs (Vpn)",
                                                "Uninstalled vendor subsystem log (VPN)"));
}

// The per-user cache folder is reachable by more than one pass, yet it is reported once, with the
// reverse-DNS reason.
TEST(OrphanScan, APathFoundTwiceIsReportedOnceWithTheFirstText) {
    const testing::BuiltMac mac(
        json{{"directories", json::array({dir("$DARWIN_USER_CACHE_DIR/com.acme.sync")})}});
    const auto result = scan(mac.host());
    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_THAT(reasons(result.groups[0]), ::testing::ElementsAre("Reverse-DNS (com.acme.sync)"));
}

// The receipt com.acme.pkg.sync teaches vendor com.acme and is itself an item with path "pkg:"
// plus its identifier, needing admin and with a positive size; the cache named after the receipt
// then joins the same group, giving two items.
TEST(OrphanScan, ReceiptsSeedAndLiftFirstPassHits) {
    const testing::BuiltMac mac(json{
        {"receipts", json::array({{{"id", "com.acme.pkg.sync"}}, {{"id", "com.apple.pkg.X"}}})},
        {"directories", json::array({dir("~/Library/Caches/com.acme.pkg.sync.cache")})}});
    const auto result = scan(mac.host());
    const OrphanGroup* g = group(result, "com.acme");
    ASSERT_NE(g, nullptr);
    const auto receipt = std::find_if(g->items.begin(), g->items.end(), [](const auto& i) {
        return i.kind == OrphanItemKind::pkgReceipt;
    });
    ASSERT_NE(receipt, g->items.end());
    EXPECT_EQ(receipt->path, "pkg:com.acme.pkg.sync");
    EXPECT_EQ(receipt->displayTitle, "com.acme.pkg.sync");
    EXPECT_EQ(receipt->payload,
              (std::map<std::string, std::string>{{"pkgID", "com.acme.pkg.sync"}}));
    EXPECT_EQ(receipt->locationLabel, "/private/var/db/receipts");
    EXPECT_TRUE(receipt->requiresAdmin);
    EXPECT_GT(receipt->sizeBytes, 0);
    EXPECT_EQ(g->items.size(), 2u) << "the cache joins the receipt's vendor group";
}

// Groups sort by item count first, then by size: alphaco has five; deltaco and gammaco have three
// each, and deltaco's 3 × 90000 bytes beat gammaco's 3 × 1000; betaco's two 300000-byte items come
// last despite the largest total. Items within a group run from largest to smallest.
TEST(OrphanScan, GroupsByCountThenSize) {
    json directories = json::array();
    json files = json::array();
    for (const char* name : {"a1", "a2", "a3", "a4", "a5"})
        directories.push_back(dir(std::string("~/Library/Caches/com.alphaco.") + name));
    for (const char* name : {"b1", "b2"})
        files.push_back(file(std::string("~/Library/Caches/com.betaco.") + name + "/big", 300000));
    for (const char* name : {"c1", "c2", "c3"})
        files.push_back(file(std::string("~/Library/Caches/com.gammaco.") + name + "/f", 1000));
    for (const char* name : {"d1", "d2", "d3"})
        files.push_back(file(std::string("~/Library/Caches/com.deltaco.") + name + "/f", 90000));
    const testing::BuiltMac mac(json{{"directories", directories}, {"files", files}});
    const auto result = scan(mac.host());
    std::vector<std::string> order;
    for (const auto& g : result.groups) order.push_back(g.identifier);
    EXPECT_THAT(order,
                ::testing::ElementsAre("com.alphaco", "com.deltaco", "com.gammaco", "com.betaco"));
    const auto& items = result.groups[1].items;
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.sizeBytes > b.sizeBytes;
    }));
}

// Two installed applications, one nested in /Applications/Tools, with data in several first-pass
// places, plus caches of Apple and another vendor: a baseline that must scan to nothing.
const json kInstalledOnly = {
    {"apps", json::array({app("/Applications/Quill.app", "com.quillsoft.quill"),
                          app("/Applications/Tools/Helper Host.app", "com.hostco.host")})},
    {"directories",
     json::array(
         {dir("~/Library/Caches/com.quillsoft.quill"), dir("~/Library/Application Support/Quill"),
          dir("~/Library/Containers/com.quillsoft.quill.share"),
          dir("~/Library/Group Containers/QS1234ABCD.com.quillsoft.shared"),
          dir("/Library/LaunchDaemons/com.quillsoft.helper.plist"),
          dir("~/Library/Caches/com.apple.Music"), dir("~/Library/Caches/com.logitech.options")})}};

TEST(OrphanScan, InstalledApplicationsAndTheirDataScanToNothing) {
    const testing::BuiltMac mac(kInstalledOnly);
    const auto result = scan(mac.host());
    EXPECT_TRUE(result.groups.empty());
    EXPECT_EQ(result.installedAppCount, 2);
    EXPECT_TRUE(result.coverageWarnings.empty());
}

// Acme traces of every kind are added to the baseline, then the Mac is scanned twice, without and
// with a progress callback; the tree must not change, both results must be equal with five items
// in one group, and the last update must count all five.
TEST(OrphanScan, OnlyReadsAndProgressNeverChangesTheResult) {
    json description = kInstalledOnly;
    description["directories"].push_back(dir("~/Library/Caches/com.acme.sync"));
    description["directories"].push_back(dir("~/Library/Application Support/Acme"));
    description["keychainItems"] = json::array({{{"class", "genericPassword"}, {"label", "Acme"}}});
    description["handlerBindings"] =
        json::array({{{"LSHandlerURLScheme", "acme"}, {"LSHandlerRoleAll", "com.acme.sync"}}});
    description["launchServicesRegistrations"] =
        json::array({{{"path", "/Applications/Acme.app"}}});
    const testing::BuiltMac mac(description);

    const auto before = testing::TreeSnapshot::take(mac.root());
    const auto quiet = scan(mac.host());
    std::vector<ProgressUpdate> updates;
    const auto observed = scan(mac.host(), [&](const ProgressUpdate& u) { updates.push_back(u); });
    const auto after = testing::TreeSnapshot::take(mac.root());

    EXPECT_EQ(testing::TreeSnapshot::differences(before, after), "");
    // More than 100 entries shows the snapshot covered a populated tree.
    EXPECT_GT(before.entries().size(), 100u);
    EXPECT_EQ(quiet.groups, observed.groups);
    ASSERT_EQ(quiet.groups.size(), 1u);
    EXPECT_EQ(quiet.groups[0].items.size(), 5u);
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().itemsFound, 5);
    EXPECT_TRUE(std::any_of(updates.begin(), updates.end(),
                            [](const auto& u) { return u.phase == "Measuring sizes"; }));
    // Folders the Mac lacks are shown as spelt too, never with a doubled slash.
    for (const ProgressUpdate& update : updates)
        EXPECT_EQ(update.currentPath.find("//"), std::string::npos) << update.currentPath;
}

// On a Mac the registration dump takes seconds: the sizes of likely finds are started
// from the index alone meanwhile. What only the dump shows (a bundle registered where it
// still is, on the Desktop) must still decide what is reported.
TEST(OrphanScan, ASlowRegistrationDumpChangesNothing) {
    // The portable app lives on the Desktop, and its registration there comes only from the dump;
    // its cache must stay unreported while the acme cache and folder are found.
    const json description{
        {"apps", json::array({app("/Users/alex/Desktop/Portable.app", "com.portable.tool")})},
        {"launchServicesRegistrations", json::array({{{"path", "/Users/alex/Desktop/Portable.app"},
                                                      {"identifier", "com.portable.tool"},
                                                      {"name", "Portable"}}})},
        {"directories", json::array({dir("~/Library/Caches/com.portable.tool"),
                                     dir("~/Library/Caches/com.acme.sync"),
                                     dir("~/Library/Application Support/Acme")})},
        {"files", json::array({file("~/Library/Caches/com.portable.tool/db", 30000),
                               file("~/Library/Caches/com.acme.sync/db", 40000)})}};
    const testing::BuiltMac mac(description);
    const auto quick = scan(mac.host());

    // The Mac's lsregister is renamed and replaced by a script that waits 0.3 seconds and then
    // runs the renamed tool under the original path name, so only the timing changes.
    const std::string tool = mac.path(std::string(lsregisterPath));
    ASSERT_EQ(::rename(tool.c_str(), (tool + ".real").c_str()), 0);
    {
        std::ofstream slow(tool);
        // The stand-in tells which tool it is by the path it was started by.
        slow << "#!/bin/bash\nsleep 0.3\nexec -a \"$0\" \"$0.real\" \"$@\"\n";
    }
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    const auto before = testing::TreeSnapshot::take(mac.root());
    const auto slow = scan(mac.host());
    EXPECT_EQ(testing::TreeSnapshot::differences(before, testing::TreeSnapshot::take(mac.root())),
              "");

    EXPECT_EQ(slow.groups, quick.groups);
    ASSERT_EQ(slow.groups.size(), 1u);
    EXPECT_EQ(slow.groups[0].identifier, "com.acme");
    ASSERT_EQ(slow.groups[0].items.size(), 2u);
    // Items run largest first, so item 0 is the acme cache with its 40000-byte file.
    EXPECT_GE(slow.groups[0].items[0].sizeBytes, 40000);
    EXPECT_EQ(slow.installedAppCount, quick.installedAppCount);
}

// Run as an unprivileged user, the 0700 Containers folder cannot be listed and becomes the single
// coverage warning; the 0700 /Users/Shared gives no warning, and the readable cache and Acme
// folder still form one group of two items.
TEST(OrphanScan, UnreadableFirstPassFoldersBecomeCoverageWarnings) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    const testing::BuiltMac mac(
        json{{"directories", json::array({{{"path", "~/Library/Containers"}, {"mode", "0700"}},
                                          {{"path", "~/Library/Caches/com.acme.sync"}},
                                          {{"path", "~/Library/Application Support/Acme"}},
                                          {{"path", "/Users/Shared"}, {"mode", "0700"}}})}});
    const Host host = mac.host();
    const auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        const auto result = scan(host);
        if (result.coverageWarnings.size() != 1)
            return "warnings: " + std::to_string(result.coverageWarnings.size());
        // The warning path is compared with homePath, the host's own spelling of that folder.
        if (result.coverageWarnings[0].path != host.homePath("Library/Containers"))
            return "warned about " + result.coverageWarnings[0].path;
        if (result.groups.size() != 1 || result.groups[0].items.size() != 2)
            return "the readable folders were not scanned";
        return "";
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

}  // namespace
}  // namespace tarnwick::OrphanScanner
