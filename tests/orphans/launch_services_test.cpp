/*
 * Tests of LaunchServices trace detection: registeredPathOfDumpLine takes a bundle path from one
 * line of lsregister dump output, readLaunchServicesHandlers reads handler bindings from the
 * secure preferences plist, isDeadHandlerEntry decides whether a binding names a vendor, and
 * scanLaunchServicesTraces bundles each vendor's dead bindings, and separately its stale
 * registrations, into a single item. Inputs come from captured tool output, from BuiltMac
 * descriptions, and from a registration database written directly with the encoder. Malformed,
 * mistyped or blocking preferences must give no entries, and unusual registered paths must come
 * back as written.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "BuiltMac.h"
#include "core/orphans/LaunchServicesTraces.h"
#include "core/system/PathUtilities.h"
#include "standin/common/SystemStateStore.h"

namespace tarnwick::OrphanScanner {
namespace {

using nlohmann::json;

// Home-relative path of the plist that holds the handler bindings, used to place malformed copies
// of it.
constexpr const char* kSecurePlist =
    "~/Library/Preferences/com.apple.LaunchServices/com.apple.launchservices.secure.plist";

std::string capture(const std::string& name) {
    std::ifstream in(std::string(TARNWICK_TOOL_OUTPUTS_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lines of the capture that are not "path:" lines give nullopt and are skipped; the same volume
// path appears twice because duplicates are kept at this level.
TEST(DumpLines, PathsWithoutTheirHandles) {
    std::vector<std::string> paths;
    std::istringstream in(capture("lsregister-dump-path-lines-trash-and-dmg.txt"));
    for (std::string line; std::getline(in, line);)
        if (auto path = registeredPathOfDumpLine(line)) paths.push_back(*path);
    EXPECT_THAT(paths,
                ::testing::ElementsAre(
                    "/Users/someone/Developer/GitHub/Bundle-Split-Finder/src-tauri/target/release/"
                    "bundle/macos/Split Finder.app",
                    "/Users/someone/.Trash/Split Finder 1.04.37 PM.app",
                    "/Volumes/dmg.umNJMW/Split Finder.app", "/Volumes/dmg.umNJMW/Split Finder.app",
                    "/Applications/Split Finder.app", "/Applications/Safari.app"));

    // Leading whitespace and padding are trimmed and only one trailing " (0x...)" handle is
    // removed, so a name with its own " (0x", or a final pair of handles, keeps all but the last.
    EXPECT_EQ(registeredPathOfDumpLine("\tpath:   /Applications/Acme Sync.app (0x1a2b)  "),
              "/Applications/Acme Sync.app");
    // Only the handle is cut: a name holding " (0x" stays whole.
    EXPECT_EQ(registeredPathOfDumpLine("path: /Applications/Acme (0xbeta).app (0x10)"),
              "/Applications/Acme (0xbeta).app");
    EXPECT_EQ(registeredPathOfDumpLine("path: /Applications/Acme (0x12) (0x10)"),
              "/Applications/Acme (0x12)");
    EXPECT_EQ(registeredPathOfDumpLine("name: Acme"), std::nullopt);
    // A "path:" line with nothing after it gives an empty string, not nullopt.
    EXPECT_EQ(registeredPathOfDumpLine("path:"), "");
}

// A binding is dead when a role names the vendor domain or an identifier below it, compared
// case-insensitively: "com.Acme.Viewer" and "com.acme" match "COM.acme", but "com.acmecorp.viewer"
// does not. A non-string role is skipped while another role on the same binding still counts.
TEST(HandlerEntries, DeadWhenARoleNamesTheVendor) {
    const testing::BuiltMac mac(
        json{{"handlerBindings",
              json::array(
                  {{{"LSHandlerURLScheme", "acme"}, {"LSHandlerRoleAll", "com.Acme.Viewer"}},
                   {{"LSHandlerContentType", "public.acme"}, {"LSHandlerRoleViewer", "com.acme"}},
                   {{"LSHandlerURLScheme", "x"}, {"LSHandlerRoleAll", "com.acmecorp.viewer"}},
                   {{"LSHandlerURLScheme", "y"},
                    {"LSHandlerRoleAll", 5},
                    {"LSHandlerRoleShell", "com.acme.shell"}},
                   {{"LSHandlerURLScheme", "z"},
                    {"LSHandlerPreferredVersions", {{"LSHandlerRoleAll", "-"}}}}})}});
    const auto handlers = readLaunchServicesHandlers(mac.host());
    // Every binding in the array becomes an entry, matching or not, so the five results line up
    // with the five bindings.
    ASSERT_EQ(handlers.entries.size(), 5u);
    std::vector<bool> dead;
    for (const auto& entry : handlers.entries)
        dead.push_back(isDeadHandlerEntry(entry, "COM.acme"));
    EXPECT_THAT(dead, ::testing::ElementsAre(true, true, false, true, false));
}

// Truncated XML, a short binary file and an empty file all give no entries.
TEST(HandlerEntries, MalformedOrMistypedPreferencesGiveNone) {
    const std::vector<json> files = {
        {{"path", kSecurePlist}, {"content", "<?xml version=\"1.0\"?><plist><dict><key>"}},
        {{"path", kSecurePlist}, {"base64", "YnBsaXN0MDAAAAAA"}},
        {{"path", kSecurePlist}, {"content", ""}},
    };
    for (const auto& file : files) {
        const testing::BuiltMac mac(json{{"files", json::array({file})}});
        EXPECT_TRUE(readLaunchServicesHandlers(mac.host()).entries.empty()) << file.dump();
    }
    // LSHandlers that is not an array, a missing LSHandlers key, and an array holding one
    // non-dictionary element all give none; in the second case the valid dictionary beside it is
    // dropped too.
    const std::vector<json> values = {
        {{"LSHandlers", "not an array"}},
        {{"LSHandlers", json::array({{{"LSHandlerRoleAll", "com.acme.x"}}, "a string"})}},
        {{"Other", json::array()}},
    };
    for (const auto& value : values) {
        const testing::BuiltMac mac(
            json{{"propertyLists", json::array({{{"path", kSecurePlist}, {"value", value}}})}});
        EXPECT_TRUE(readLaunchServicesHandlers(mac.host()).entries.empty()) << value.dump();
    }
    {
        const testing::BuiltMac mac(
            json{{"propertyLists",
                  json::array({{{"path", kSecurePlist}, {"value", json::array({1, 2})}}})}});
        EXPECT_TRUE(readLaunchServicesHandlers(mac.host()).entries.empty());
    }
    {
        // A FIFO in place of the file: nothing is read and nothing waits.
        const testing::BuiltMac mac(json::object());
        const std::string path =
            mac.host().homePath("Library/Preferences/com.apple.LaunchServices");
        // The preferences folder is created here because the empty description leaves it out.
        std::filesystem::create_directories(path);
        ASSERT_EQ(::mkfifo((path + "/com.apple.launchservices.secure.plist").c_str(), 0644), 0);
        EXPECT_TRUE(readLaunchServicesHandlers(mac.host()).entries.empty());
    }
}

class LaunchServicesScan : public ::testing::Test {
  protected:
    // keys_ is cleared on each call, so it lines up index by index with the items this call
    // returns.
    std::vector<OrphanItem> scan(const testing::BuiltMac& mac, const std::vector<VendorSeed>& seeds,
                                 const std::set<std::string>& matched = {}) {
        std::vector<OrphanItem> added;
        keys_.clear();
        scanLaunchServicesTraces(mac.host(), seeds, matched,
                                 [&](const std::string& key, OrphanItem item) {
                                     keys_.push_back(key);
                                     added.push_back(std::move(item));
                                 });
        return added;
    }
    std::vector<std::string> keys_;
    VendorSeed acme_{"com.acme", "acme", {"syncer"}, {}};
    // acmeLabs_ shares the product "syncer" with acme_, so an "AcmeLabs Syncer" bundle could match
    // either seed.
    VendorSeed acmeLabs_{"com.acmelabs", "acmelabs", {"syncer"}, {}};
};

// Three identical dead bindings collapse into one item whose title and payload carry the count;
// its path "lshandlers:" plus the domain names the vendor, not a file.
TEST_F(LaunchServicesScan, DeadBindingsBecomeOneItemPerVendor) {
    const json binding = {{"LSHandlerURLScheme", "acme"}, {"LSHandlerRoleAll", "com.acme.viewer"}};
    const testing::BuiltMac mac(
        json{{"handlerBindings", json::array({binding, binding, binding})}});
    const auto added = scan(mac, {acme_});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(keys_[0], "com.acme");
    EXPECT_EQ(added[0].path, "lshandlers:com.acme");
    EXPECT_EQ(added[0].kind, OrphanItemKind::launchServicesHandler);
    EXPECT_EQ(added[0].displayTitle, "LaunchServices Handlers (3 dead binding(s))");
    EXPECT_EQ(added[0].locationLabel, "~/Library/Preferences/com.apple.LaunchServices");
    EXPECT_EQ(added[0].payload,
              (std::map<std::string, std::string>{{"vendorDomain", "com.acme"}, {"count", "3"}}));
}

// Four bundles count: the three registered paths whose bundle is gone and that name a seed word,
// plus Helper.app, which still exists but lies inside the folder passed as already matched.
// Other.app names no seed, the Trash and /System/Applications registrations are not reported, and
// the installed Acme Viewer.app outside that folder is not listed.
TEST_F(LaunchServicesScan, StaleRegistrationsOfGoneOrReportedBundles) {
    const testing::BuiltMac mac(
        json{{"apps", json::array({{{"path", "/Applications/Acme Viewer.app"}},
                                   {{"path", "/Library/Application Support/Acme/Helper.app"}}})},
             {"launchServicesRegistrations",
              json::array({{{"path", "/Applications/Acme Sync.app"}},
                           {{"path", "/Applications/Syncer.app"}},
                           {{"path", "/Applications/Other.app"}},
                           {{"path", "~/.Trash/Acme Old.app"}},
                           {{"path", "/System/Applications/Acme.app"}},
                           {{"path", "/Volumes/Acme Installer/AcmeLabs Syncer.app"}}})}});
    // The matched set is compared with standardized host paths, so the folder is standardized the
    // same way before it is passed.
    const std::string reported =
        PathUtilities::standardizedPath(mac.host(), mac.path("/Library/Application Support/Acme"));
    const auto added = scan(mac, {acme_, acmeLabs_}, {reported});
    ASSERT_EQ(added.size(), 1u);
    // Only one item results, keyed to com.acme, although the AcmeLabs path could match either
    // seed.
    EXPECT_EQ(added[0].path, "lsreg:com.acme");
    EXPECT_EQ(added[0].kind, OrphanItemKind::launchServicesRegistration);
    EXPECT_EQ(added[0].displayTitle, "LaunchServices Cache (4 stale app registration(s))");
    // Mac paths, as the tool printed them and as `lsregister -u` takes them; sorted.
    EXPECT_EQ(added[0].payload.at("pathsJSON"),
              "[\"/Applications/Acme Sync.app\",\"/Applications/Syncer.app\","
              "\"/Library/Application Support/Acme/Helper.app\","
              "\"/Volumes/Acme Installer/AcmeLabs Syncer.app\"]");
    EXPECT_EQ(added[0].payload.at("count"), "4");
}

// Registration records are encoded straight into the database file to feed paths with newlines,
// quotes, terminal escapes, invalid UTF-8, an unterminated handle, a relative path and a
// 100000-character name, alongside 20000 filler records.
TEST_F(LaunchServicesScan, HostileDatabasesEndWithoutHarm) {
    const testing::BuiltMac mac(json::object());
    std::vector<standin::LaunchServicesRegistration> records;
    const std::vector<std::string> hostile = {
        "/Applications/Acme\npath: /Applications/Victim.app (0x1)\n.app",
        "/Applications/Acme \"quoted\".app",
        "/Applications/Acme\x1b[2J.app",
        "/Applications/Acme\xff\xfe.app",
        "/Applications/Acme (0x12 (0x.app",
        "relative/Acme.app",
        std::string(100000, 'a'),
    };
    unsigned handle = 1;
    // Each record gets its own handle, counting up from 1.
    for (const auto& path : hostile) records.push_back({path, "com.acme.x", "Acme", "", handle++});
    for (int i = 0; i < 20000; ++i)
        records.push_back(
            {"/Applications/Filler " + std::to_string(i) + ".app", "x", "y", "", handle++});
    const std::string database = standin::launchServicesDatabasePath(*mac.host().userCacheDir);
    std::ofstream(database, std::ios::binary | std::ios::trunc)
        << standin::encodeLaunchServicesDatabase(records);

    const auto added = scan(mac, {acme_});
    ASSERT_EQ(added.size(), 1u);
    const auto paths = json::parse(added[0].payload.at("pathsJSON"));
    // Three paths come back exactly as written, and the first is cut at its newline to
    // "/Applications/Acme", so its embedded "path:" line yields no Victim.app entry; the
    // invalid-UTF-8, relative and overlong paths are not reported.
    EXPECT_THAT(paths.get<std::vector<std::string>>(),
                ::testing::UnorderedElementsAre(
                    "/Applications/Acme \"quoted\".app", "/Applications/Acme\x1b[2J.app",
                    "/Applications/Acme (0x12 (0x.app", "/Applications/Acme"));
    // A database the tool cannot read gives no registration items.
    std::ofstream(database, std::ios::binary | std::ios::trunc) << "\x00\x01garbage";
    EXPECT_TRUE(scan(mac, {acme_}).empty());
}

}  // namespace
}  // namespace tarnwick::OrphanScanner
