// Discovery and inspection on simulated Macs altered by hand the way an
// attacker would: property lists that would exhaust the reader, links that
// lead out of the Mac, identifiers that cannot name a bundle.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "BuiltMac.h"
#include "BundleFixtures.h"
#include "HostilePlists.h"
#include "core/inspector/AppInspector.h"
#include "core/system/PathUtilities.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Describes one app for BuiltMac: its folder inside the simulated Mac and the CFBundleIdentifier
// its generated Info.plist carries.
json appAt(const std::string& path, const std::string& bundleID) {
    return {{"path", path}, {"info", {{"CFBundleIdentifier", bundleID}}}};
}

// Clears whatever is at the path, whether a file, folder or link, so the content always lands as a
// plain file.
void replaceWithFile(const std::string& path, const std::string& content) {
    fs::remove_all(path);
    std::ofstream(path, std::ios::binary) << content;
}

// Works like replaceWithFile but leaves a symbolic link; the target may be absolute or relative
// and need not exist.
void replaceWithLink(const std::string& path, const std::string& target) {
    fs::remove_all(path);
    fs::create_symlink(target, path);
}

std::set<std::string> listedIDs(const Host& host) {
    std::set<std::string> ids;
    for (const InstalledApp& app : AppInspector::listInstalledApps(host)) ids.insert(app.bundleID);
    return ids;
}

// The error code `inspect` throws, or 0 when it returns.
int inspectionError(const Host& host, const std::string& path) {
    try {
        AppInspector::inspect(host, path);
        return 0;
    } catch (const TarnwickError& error) {
        return error.code();
    }
}

TEST(HostileBundles, AnInfoPlistThatWouldExhaustTheReaderIsUnreadable) {
    struct Case {
        const char* app;
        std::function<void(const std::string& infoPlist)> alter;
    };
    // Each case makes one app's Info.plist costly or impossible to read: a reference bomb, 100,000
    // binary or 2,000,000 XML nesting levels, a sparse 3 GiB file, a pipe with no writer, or a
    // folder.
    const Case cases[] = {
        {"Bomb", [](const std::string& p) { replaceWithFile(p, binaryReferenceBomb(40)); }},
        {"DeepBinary", [](const std::string& p) { replaceWithFile(p, binaryNested(100'000)); }},
        {"DeepXML", [](const std::string& p) { replaceWithFile(p, xmlNested(2'000'000)); }},
        {"Sparse",
         [](const std::string& p) {
             replaceWithFile(p, "");
             // 3 << 30 is 3 GiB (3,221,225,472 bytes); growing an empty file this way typically
             // leaves it sparse, so it reports that size without filling the disk.
             fs::resize_file(p, std::uintmax_t{3} << 30);
         }},
        {"Pipe",
         [](const std::string& p) {
             fs::remove(p);
             // If mkfifo fails, ASSERT inside the lambda only returns from the lambda, and the
             // test goes on.
             ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
         }},
        {"Folder",
         [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
         }},
    };
    json apps = json::array({appAt("/Applications/Good.app", "com.example.good")});
    for (const Case& c : cases)
        apps.push_back(appAt("/Applications/" + std::string(c.app) + ".app",
                             "com.example." + std::string(c.app)));
    // The Mac is built first and the Info.plist files are altered afterwards, so BuiltMac writes
    // ordinary ones that the cases then replace.
    BuiltMac mac(json{{"apps", apps}});
    for (const Case& c : cases)
        c.alter(mac.path("/Applications/" + std::string(c.app) + ".app/Contents/Info.plist"));

    EXPECT_EQ(listedIDs(mac.host()), std::set<std::string>{"com.example.good"});
    // Each damaged app gives code 3, the error for an unreadable identifier, and the untouched
    // Good.app stays listed.
    for (const Case& c : cases)
        EXPECT_EQ(
            inspectionError(mac.host(), mac.path("/Applications/" + std::string(c.app) + ".app")),
            3)
            << c.app;
}

TEST(HostileBundles, WhatLinksLeadToOutsideASimulatedMacIsAbsentFromIt) {
    BuiltMac mac(
        json{{"apps", json::array({
                          appAt("/Applications/Good.app", "com.example.good"),
                          appAt("/Applications/LinkedInfo.app", "com.example.linkedinfo"),
                          appAt("/Applications/LinkedContents.app", "com.example.contents"),
                          appAt("/Applications/LinkedInside.app", "com.example.inside"),
                      })}});
    // An application outside the Mac, with a vendor uninstaller.
    const TempDir& outside = mac.scratch();
    // The outside app lives in the scratch folder, beside the simulated root rather than under it,
    // and carries an uninstall.sh, so any link that got followed to it would show.
    const std::string outsideApp =
        makeMacBundle(outside, "Elsewhere/Outside.app", {{"CFBundleIdentifier", "com.outside"}});
    outside.writeFile("Elsewhere/Outside.app/Contents/Resources/uninstall.sh", "#!/bin/sh\n");

    replaceWithLink(mac.path("/Applications/LinkedInfo.app/Contents/Info.plist"),
                    outsideApp + "/Contents/Info.plist");
    replaceWithLink(mac.path("/Applications/LinkedContents.app/Contents"),
                    outsideApp + "/Contents");
    // A link that stays inside the Mac is followed as before.
    const std::string shared = mac.path("/Users/Shared/Info.plist");
    fs::rename(mac.path("/Applications/LinkedInside.app/Contents/Info.plist"), shared);
    // The relative target climbs from Contents through LinkedInside.app and Applications to the
    // root, then down to Users/Shared, so it resolves inside the Mac.
    fs::create_symlink("../../../Users/Shared/Info.plist",
                       mac.path("/Applications/LinkedInside.app/Contents/Info.plist"));
    // The home Applications folder now leads to the outside folder that holds Outside.app, which
    // must not be listed from there.
    replaceWithLink(mac.host().homePath("Applications"), outside.path() + "/Elsewhere");
    fs::create_symlink(outsideApp, mac.path("/Applications/Shortcut.app"));

    EXPECT_EQ(listedIDs(mac.host()),
              (std::set<std::string>{"com.example.good", "com.example.inside"}));
    for (const char* app : {"LinkedInfo", "LinkedContents"})
        EXPECT_EQ(
            inspectionError(mac.host(), mac.path("/Applications/" + std::string(app) + ".app")), 3)
            << app;
    // Through the Shortcut link the app counts as absent, code 2, rather than as unreadable.
    EXPECT_EQ(inspectionError(mac.host(), mac.path("/Applications/Shortcut.app")), 2);
    EXPECT_EQ(
        AppInspector::inspect(mac.host(), mac.path("/Applications/LinkedInside.app")).bundleID,
        "com.example.inside");

    // The whole application folder leading out of the Mac.
    const std::string applications = mac.path("/Applications");
    // With /Applications itself a link out of the Mac, nothing is listed, not even Good.app, which
    // now sits in the moved folder.
    fs::rename(applications, mac.path("/Applications.moved"));
    fs::create_symlink(outside.path() + "/Elsewhere", applications);
    EXPECT_TRUE(AppInspector::listInstalledApps(mac.host()).empty());

    // The real system has no outside.
    Host real{.root = "", .home = "/"};
    EXPECT_TRUE(PathUtilities::liesInsideHost(real, outsideApp));
}

TEST(HostileBundles, LiesInsideHostResolvesEveryLink) {
    BuiltMac mac(json::object());
    const std::string outside = mac.scratch().makeDir("Out");
    mac.scratch().makeSymlink("Back", mac.root() + "/Library");
    fs::create_symlink(outside, mac.path("/Library/ToOutside"));
    fs::create_symlink(outside + "/missing", mac.path("/Library/Dangling"));
    fs::create_symlink("Caches", mac.path("/Library/ToCaches"));
    fs::create_symlink("Loop", mac.path("/Library/Loop"));

    // The verdict follows where a path resolves, not how it is spelled: a missing tail after a
    // link that stays inside is inside, a self-referencing link is inside, a dangling link to
    // outside is outside, and a path that climbs above the root with .. is outside.
    const std::pair<std::string, bool> cases[] = {
        {mac.root(), true},
        {mac.path("/Library/Caches/x.plist"), true},
        {mac.path("/Library/ToCaches/new/file"), true},
        {mac.path("/Library/Loop"), true},
        {mac.path("/Library/ToOutside"), false},
        {mac.path("/Library/ToOutside/x.plist"), false},
        {mac.path("/Library/Dangling"), false},
        {mac.path("/Library/../.."), false},
        {mac.scratch() / "Back/Caches", true},
        {outside, false},
        {std::string("/Library\0x", 10), false},
    };
    for (const auto& [path, inside] : cases)
        EXPECT_EQ(PathUtilities::liesInsideHost(mac.host(), path), inside) << path;
}

TEST(HostileBundles, AnIdentifierThatCannotNameABundleIsNoIdentifier) {
    // The identifiers are blank, whitespace with line breaks, a lone no-break space, text
    // containing a slash, or text holding a NUL byte; the explicit length 18 keeps the NUL and the
    // text after it.
    const std::pair<const char*, std::string> cases[] = {
        {"Blank", "   "},
        {"Breaks", " \n\t "},
        {"NoBreakSpace", "\xC2\xA0"},
        {"Slash", "com.example/../../x"},
        {"Nul", std::string("com.example\0hidden", 18)},
    };
    json apps = json::array({appAt("/Applications/Good.app", "com.example.good")});
    for (const auto& [app, id] : cases)
        apps.push_back(appAt("/Applications/" + std::string(app) + ".app", "placeholder"));
    BuiltMac mac(json{{"apps", apps}});
    for (const auto& [app, id] : cases)
        replaceWithFile(mac.path("/Applications/" + std::string(app) + ".app/Contents/Info.plist"),
                        binaryStringDictionary({{"CFBundleIdentifier", id}}));

    // Such identifiers leave the app unlisted, and inspecting it fails as if no identifier were
    // present.
    EXPECT_EQ(listedIDs(mac.host()), std::set<std::string>{"com.example.good"});
    for (const auto& [app, id] : cases)
        EXPECT_EQ(
            inspectionError(mac.host(), mac.path("/Applications/" + std::string(app) + ".app")), 3)
            << app;
}

}  // namespace
}  // namespace tarnwick::testing
