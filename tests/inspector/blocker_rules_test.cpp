// Blocker and identity rules of inspection that the whole-bundle test does
// not reach: each case here fails when its rule is dropped or bent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "BuiltMac.h"
#include "core/inspector/AppInspector.h"

namespace tarnwick {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

// Holds the compared fields of an inspection blocker, so whole blockers can be matched with
// ElementsAre through the defaulted ==.
struct Blocker {
    BlockerKind kind;
    std::string title;
    std::string detail;
    std::optional<std::string> path;
    bool operator==(const Blocker&) const = default;
};

// gtest uses this to print a Blocker in failure messages; a missing path prints as (none).
void PrintTo(const Blocker& b, std::ostream* out) {
    *out << "{" << rawValue(b.kind) << ", \"" << b.title << "\", \"" << b.detail << "\", "
         << b.path.value_or("(none)") << "}";
}

std::vector<Blocker> blockersOf(const AppInspection& inspection) {
    std::vector<Blocker> out;
    for (const auto& b : inspection.blockers) out.push_back({b.kind, b.title, b.detail, b.path});
    return out;
}

std::string pointDetail(const std::string& point) {
    return "Extension point '" + point +
           "' requires vendor/OS removal before deleting the host app.";
}

TEST(InspectionBlockers, ExtensionPointsAndSystemExtensionsNameTheirComponent) {
    // The two extension point identifiers differ in case ("NetworkExtension" against
    // "networkextension"), and both must still yield a network-extension blocker.
    json embedded = json::array({
        // A network extension by its extension point alone, without the entitlement.
        {{"path", "Contents/PlugIns/Tunnel.appex"},
         {"info",
          {{"CFBundleIdentifier", "com.net.tunnel"},
           {"NSExtension",
            {{"NSExtensionPointIdentifier", "com.apple.NetworkExtension.packet-tunnel"}}}}}},
        // Without an identifier the relative path names it.
        {{"path", "Contents/PlugIns/Filter.appex"},
         {"info",
          {{"CFBundleVersion", "1"},
           {"NSExtension",
            {{"NSExtensionPointIdentifier", "com.apple.networkextension.filter-data"}}}}}},
        {{"path", "Contents/Library/SystemExtensions/com.net.dns.systemextension"},
         {"info", {{"CFBundleIdentifier", "com.net.dns"}}}},
    });
    // The app itself carries only an identifier, so every blocker must come from its embedded
    // bundles.
    json app = {{"path", "/Applications/Net.app"},
                {"info", {{"CFBundleIdentifier", "com.net.app"}}},
                {"embedded", embedded}};
    const testing::BuiltMac mac(json{{"apps", json::array({app})}});
    const std::string net = mac.path("/Applications/Net.app");
    const AppInspection inspection = AppInspector::inspect(mac.host(), net);

    // A title names the component by its identifier, or by its path relative to the bundle when it
    // has none. The blocker's path is always the absolute on-disk path. ElementsAre also checks
    // the order in which the blockers are reported.
    const std::string c = net + "/Contents";
    EXPECT_THAT(
        blockersOf(inspection),
        ElementsAre(
            Blocker{BlockerKind::systemExtension, "Embedded System Extension: com.net.dns",
                    "Use the vendor/OS removal process while the host app is still installed, "
                    "then reboot.",
                    c + "/Library/SystemExtensions/com.net.dns.systemextension"},
            Blocker{
                BlockerKind::networkExtension, "Network Extension: Contents/PlugIns/Filter.appex",
                pointDetail("com.apple.networkextension.filter-data"), c + "/PlugIns/Filter.appex"},
            Blocker{BlockerKind::networkExtension, "Network Extension: com.net.tunnel",
                    pointDetail("com.apple.NetworkExtension.packet-tunnel"),
                    c + "/PlugIns/Tunnel.appex"}));
}

TEST(InspectionBlockers, ABundleDirectlyInsideAnotherAppIsNested) {
    json inner = {{"path", "Inner.app"}, {"info", {{"CFBundleIdentifier", "com.outer.inner"}}}};
    json outer = {{"path", "/Applications/Outer.app"},
                  {"info", {{"CFBundleIdentifier", "com.outer.app"}}},
                  {"embedded", json::array({inner})}};
    // The parent folder ends in ".apps", so a name must end exactly in .app to count as an
    // enclosing bundle.
    json sibling = {{"path", "/Applications/Tools.apps/Tool.app"},
                    {"info", {{"CFBundleIdentifier", "com.tools.tool"}}}};
    const testing::BuiltMac mac(json{{"apps", json::array({outer, sibling})}});

    // A bundle inside Outer.app reports exactly one invalidAppPath blocker that carries its own
    // path.
    const std::string nested = mac.path("/Applications/Outer.app/Inner.app");
    EXPECT_THAT(
        blockersOf(AppInspector::inspect(mac.host(), nested)),
        ElementsAre(Blocker{BlockerKind::invalidAppPath, "App is nested inside another .app bundle",
                            "Uninstall the parent application instead of a nested helper bundle.",
                            nested}));
    // A parent folder named ".apps" is no bundle.
    EXPECT_THAT(blockersOf(AppInspector::inspect(mac.host(),
                                                 mac.path("/Applications/Tools.apps/Tool.app"))),
                ElementsAre());
}

// The stand-in codesign replaced by a script that prints `teamLines` on
// standard error for every query, as the real tool prints its details.
void replaceCodesign(const testing::BuiltMac& mac, const std::string& teamLines) {
    const std::string codesign = mac.path("/usr/bin/codesign");
    std::filesystem::remove(codesign);
    // The lines are placed inside single quotes of the shell script, so a case must not contain a
    // single quote. printf '%s' prints them as they are, without reading escapes, and mode 0755
    // lets the script run.
    std::ofstream(codesign) << "#!/bin/sh\nprintf '%s' '" << teamLines << "' >&2\nexit 0\n";
    ::chmod(codesign.c_str(), 0755);
}

TEST(InspectionIdentity, TheTeamComesFromTheOnlyTeamNamedTrimmed) {
    json app = {{"path", "/Applications/Team.app"},
                {"info", {{"CFBundleIdentifier", "com.t.team"}}}};
    const testing::BuiltMac mac(json{{"apps", json::array({app})}});
    const std::string path = mac.path("/Applications/Team.app");

    struct Case {
        std::string lines;
        std::optional<std::string> team;
    };
    // First case: the blank line and the indented line do not count, spaces, tabs and the trailing
    // \r are trimmed, and the repeated equal value is still one team. The later cases give no team
    // when the first value is "not set" or blank and another follows, and when the key only ends
    // with TeamIdentifier or differs in case.
    const Case cases[] = {
        {"Executable=/x\n\n  TeamIdentifier=IGNORED\nTeamIdentifier= \t FIRST12345 \t\n"
         "TeamIdentifier=FIRST12345\r\n",
         "FIRST12345"},
        // Two teams: one line was forged by a name the tool printed as it is.
        {"Identifier=com.t.team\nTeamIdentifier=VICTIM1234\nTeamIdentifier=OWN1234567\n",
         std::nullopt},
        {"TeamIdentifier=not set\nTeamIdentifier=LATER12345\n", std::nullopt},
        {"TeamIdentifier=   \nTeamIdentifier=LATER12345\n", std::nullopt},
        {"XTeamIdentifier=NOPE\nteamidentifier=NOPE\n", std::nullopt},
    };
    // The script is replaced before each inspection, so each case's team is read anew from the
    // tool's output.
    for (const auto& c : cases) {
        replaceCodesign(mac, c.lines);
        EXPECT_EQ(AppInspector::inspect(mac.host(), path).teamID, c.team) << c.lines;
    }
}

}  // namespace
}  // namespace tarnwick
