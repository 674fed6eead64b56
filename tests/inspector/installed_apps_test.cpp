/*
 * Builds one simulated Mac with apps in /Applications, in a subfolder of it, and in the home
 * Applications folder. It then checks that AppInspector::listInstalledApps returns exactly the
 * non-Apple apps with a readable string identifier, sorted by name. Each entry must carry the
 * name, version and wrapped flag the listing derives for it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BuiltMac.h"
#include "core/inspector/AppInspector.h"

namespace tarnwick {
namespace {

using nlohmann::json;

// Describes an app for BuiltMac by its path and the Info.plist keys to write.
json app(const std::string& path, json info) {
    return {{"path", path}, {"info", std::move(info)}};
}

TEST(ListInstalledApps, ListsNonAppleAppsOfBothFoldersSortedByName) {
    json apps = json::array({
        app("/Applications/Zeta.app",
            {{"CFBundleIdentifier", "com.z.zeta"}, {"CFBundleShortVersionString", "2.0"}}),
        app("/Applications/alpha.app",
            {{"CFBundleIdentifier", "com.a.alpha"}, {"CFBundleVersion", "123"}}),
        app("/Applications/Empty Version.app", {{"CFBundleIdentifier", "com.e.empty"},
                                                {"CFBundleShortVersionString", ""},
                                                {"CFBundleVersion", "9"}}),
        app("/Applications/Mac Display.app",
            {{"CFBundleIdentifier", "com.m.mac"}, {"CFBundleDisplayName", " Aardvark "}}),
        app("/Applications/twin.app", {{"CFBundleIdentifier", "com.t.one"}}),
        app("/Applications/Shouty.app", {{"CFBundleIdentifier", "COM.APPLE.Shouty"}}),
        app("/Applications/NoID.app", {{"CFBundleName", "NoID"}}),
        app("/Applications/EmptyID.app", {{"CFBundleIdentifier", ""}}),
        app("/Applications/NumberID.app", {{"CFBundleIdentifier", 5}}),
        app("/Applications/Bare.app", json::object()),
        {{"path", "/Applications/Broken.app"}, {"infoPlist", "malformed"}},
        {{"path", "/Applications/Vendor/Beta.app"},
         {"plistFormat", "binary"},
         {"info", {{"CFBundleIdentifier", "com.b.beta"}}}},
        {{"path", "~/Applications/Game.app"},
         {"layout", "wrapped"},
         {"wrapper", {{"inner", "Inner.app"}}},
         {"info",
          {{"CFBundleIdentifier", "com.g.game"}, {"CFBundleDisplayName", " \tGamma Quest\n"}}}},
        // The link leaves the wrapper, so the first inner bundle with an Info.plist decides.
        {{"path", "/Applications/Escape.app"},
         {"layout", "wrapped"},
         {"wrapper", {{"inner", "B.app"}, {"link", "../../Zeta.app/Contents"}}},
         {"directories", json::array({{{"path", "Wrapper/A.app"}}})},
         {"info", {{"CFBundleIdentifier", "com.e.escape"}, {"CFBundleName", "Escape Artist"}}}},
        app("~/Applications/TWIN.app", {{"CFBundleIdentifier", "com.t.two"}}),
    });
    // The alias to Zeta.app must not add a second Zeta entry.
    json links =
        json::array({{{"path", "/Applications/Alias.app"}, {"target", "/Applications/Zeta.app"}}});
    const testing::BuiltMac mac({{"apps", apps}, {"symlinks", links}});

    // Builds an expected entry; the two unset optional fields are empty for every app in this
    // listing.
    auto installed = [&](const std::string& macPath, const char* name, const char* id,
                         const char* version, bool wrapped = false) {
        return InstalledApp{mac.path(macPath), name,    id,          version,
                            std::nullopt,      wrapped, std::nullopt};
    };
    // Sorting ignores case, so alpha precedes Beta, and twin and TWIN sit together with twin
    // first. Names come from the folder unless the app is wrapped: Mac Display ignores its display
    // name, while Game uses its trimmed one and Escape its CFBundleName. An empty short version is
    // kept rather than replaced by CFBundleVersion, and a missing one gives an empty string.
    // Shouty, NoID, EmptyID, NumberID, Bare and Broken are left out.
    EXPECT_THAT(
        AppInspector::listInstalledApps(mac.host()),
        ::testing::ElementsAre(
            installed("/Applications/alpha.app", "alpha", "com.a.alpha", "123"),
            installed("/Applications/Vendor/Beta.app", "Beta", "com.b.beta", ""),
            installed("/Applications/Empty Version.app", "Empty Version", "com.e.empty", ""),
            installed("/Applications/Escape.app", "Escape Artist", "com.e.escape", "", true),
            installed("/Users/alex/Applications/Game.app", "Gamma Quest", "com.g.game", "", true),
            installed("/Applications/Mac Display.app", "Mac Display", "com.m.mac", ""),
            installed("/Applications/twin.app", "twin", "com.t.one", ""),
            installed("/Users/alex/Applications/TWIN.app", "TWIN", "com.t.two", ""),
            installed("/Applications/Zeta.app", "Zeta", "com.z.zeta", "2.0")));
}

}  // namespace
}  // namespace tarnwick
