/*
 * Builds simulated Macs with BuiltMac and checks what AppInspector::inspect reports for a bundle:
 * identity, signature note, embedded components, uninstall blockers, gathered bundle IDs and app
 * groups, and the coded errors it throws. The Foo fixture exercises every component kind and
 * blocker at once. It is also reused to compare runs with different worker counts. The smaller
 * tests each isolate links, nesting, Apple identifiers, wrapped iOS apps, verification failures,
 * and paths that begin with a dash.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "BuiltMac.h"
#include "core/inspector/AppInspector.h"
#include "core/inspector/AppInspectorInternal.h"

namespace tarnwick {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

using BlockerText = std::tuple<BlockerKind, std::string, std::string, std::optional<std::string>>;

// Flattens each blocker to a tuple of kind, title, detail and path, in that order, so expected
// blockers can be written as brace lists and compared with ElementsAre.
std::vector<BlockerText> blockerTexts(const std::vector<UninstallBlocker>& blockers) {
    std::vector<BlockerText> texts;
    for (const auto& b : blockers) texts.emplace_back(b.kind, b.title, b.detail, b.path);
    return texts;
}

// One bundle with every kind of embedded component and two uninstallers.
json fooDescription() {
    // The login-item agent is marked unsigned and holds its own share extension, whose team of
    // 'not set' and empty group string show how nested values are cleaned.
    json agent = {
        {"path", "Contents/Library/LoginItems/Agent.app"},
        {"info", {{"CFBundleIdentifier", "com.foo.agent"}, {"CFBundleVersion", "7"}}},
        {"signature", "unsigned"},
        {"embedded",
         json::array(
             {{{"path", "Contents/PlugIns/Share.appex"},
               {"info",
                {{"CFBundleIdentifier", "com.foo.share"},
                 {"NSExtension", {{"NSExtensionPointIdentifier", "com.apple.share-services"}}}}},
               {"signature",
                {{"teamIdentifier", "not set"},
                 {"entitlements",
                  {{"com.apple.security.application-groups",
                    {"group.foo", "", "group.share"}}}}}}}})}};
    // Sync.appex carries both blocker-raising traits, a File Provider point and the
    // network-extension entitlement, and has text before its entitlements plist. Driver.kext has
    // an empty identifier, Filter has no Info.plist at all, and Fetch.xpc reuses Sync's
    // identifier.
    json embedded = json::array({
        agent,
        {{"path", "Contents/PlugIns/Sync.appex"},
         {"info",
          {{"CFBundleIdentifier", "com.foo.sync"},
           {"CFBundleShortVersionString", "3.1"},
           {"NSExtension", {{"NSExtensionPointIdentifier", "com.apple.FileProvider-nonUI"}}}}},
         {"signature",
          {{"teamIdentifier", "FOO1234567"},
           {"entitlementsLeadingText",
            "Executable=/Applications/Foo.app/Contents/PlugIns/Sync.appex\n"},
           {"entitlements",
            {{"com.apple.developer.networking.networkextension", {"packet-tunnel-provider"}}}}}}},
        {{"path", "Contents/Library/Extensions/Driver.kext"},
         {"info", {{"CFBundleIdentifier", ""}}}},
        {{"path", "Contents/Library/SystemExtensions/Filter.systemextension"},
         {"infoPlist", "none"}},
        {{"path", "Contents/XPCServices/Fetch.xpc"},
         {"info", {{"CFBundleIdentifier", "com.foo.sync"}}}},
    });
    // Only two of these count as uninstallers: the png shares the uninstall name but is not
    // listed, while Uninstall Foo.app counts even without an Info.plist.
    json files =
        json::array({{{"path", "Contents/Resources/uninstall.png"}, {"content", "png"}},
                     {{"path", "Contents/Resources/uninstall.sh"}, {"content", "#!/bin/sh\n"}},
                     {{"path", "Contents/Resources/Uninstall Foo.app/Contents/MacOS/Uninstall Foo"},
                      {"content", "x"}}});
    json foo = {
        {"path", "/Applications/Foo.app"},
        {"info", {{"CFBundleIdentifier", "com.foo.app"}, {"CFBundleShortVersionString", "1.2"}}},
        {"signature",
         {{"teamIdentifier", "FOO1234567"},
          {"entitlements",
           {{"com.apple.security.application-groups", {"FOO1234567.group.shared", "group.foo"}}}}}},
        {"files", files},
        {"embedded", embedded}};
    return {{"apps", json::array({foo})}};
}

TEST(Inspect, ReportsEveryComponentAndBlockerOfABundle) {
    const testing::BuiltMac mac(fooDescription());
    const std::string foo = mac.path("/Applications/Foo.app");
    const std::string c = foo + "/Contents";
    const AppInspection inspection = AppInspector::inspect(mac.host(), foo);

    EXPECT_EQ(inspection.appPath, foo);
    // With no display name, the name comes from the folder name without .app.
    EXPECT_EQ(inspection.appName, "Foo");
    EXPECT_EQ(inspection.bundleID, "com.foo.app");
    EXPECT_EQ(inspection.version, "1.2");
    EXPECT_EQ(inspection.teamID, "FOO1234567");
    // The host passes the strict signature check, which sets both the flag and the note below.
    EXPECT_TRUE(inspection.signatureValid);
    EXPECT_EQ(inspection.signatureNote, "Valid strict signature");
    EXPECT_FALSE(inspection.isWrappediOSApp);
    EXPECT_GT(inspection.appSizeBytes, 0);
    // The expected order is byte order: 'U' sorts before 'u', so the app comes before the script.
    EXPECT_THAT(inspection.builtInUninstallers,
                ElementsAre(c + "/Resources/Uninstall Foo.app", c + "/Resources/uninstall.sh"));

    using K = ComponentKind;
    using S = std::optional<std::string>;
    using G = std::vector<std::string>;
    // Builds an expected component; the host is the bundle itself with relative path '.', and
    // every component in this fixture is expected to pass, with the note 'valid' for embedded
    // ones.
    auto component = [&](const std::string& relative, K kind, S id, S version, S team, S point = {},
                         G groups = {}, bool network = false) {
        const bool host = kind == K::hostApp;
        return EmbeddedComponent{host ? foo : foo + "/" + relative,
                                 relative,
                                 kind,
                                 id,
                                 version,
                                 team,
                                 true,
                                 host ? "Valid strict signature" : "valid",
                                 point,
                                 groups,
                                 network};
    };
    const std::string agent = "Contents/Library/LoginItems/Agent.app";
    // The host comes first, then the rest in byte order of relative path, so the agent's share
    // extension falls between the agent and SystemExtensions. An empty CFBundleIdentifier stays an
    // empty string, a missing Info.plist gives no identifier, 'not set' becomes no team, and the
    // agent's version falls back to CFBundleVersion.
    EXPECT_THAT(
        inspection.components,
        ElementsAre(
            component(".", K::hostApp, "com.foo.app", "1.2", "FOO1234567", {},
                      {"FOO1234567.group.shared", "group.foo"}),
            component("Contents/Library/Extensions/Driver.kext", K::kernelExtension, "", {}, {}),
            component(agent, K::nestedApp, "com.foo.agent", "7", {}),
            component(agent + "/Contents/PlugIns/Share.appex", K::appExtension, "com.foo.share", {},
                      {}, "com.apple.share-services", {"group.foo", "", "group.share"}),
            component("Contents/Library/SystemExtensions/Filter.systemextension",
                      K::systemExtension, {}, {}, {}),
            component("Contents/PlugIns/Sync.appex", K::appExtension, "com.foo.sync", "3.1",
                      "FOO1234567", "com.apple.FileProvider-nonUI", {}, true),
            component("Contents/Resources/Uninstall Foo.app", K::nestedApp, {}, {}, {}),
            component("Contents/XPCServices/Fetch.xpc", K::xpcService, "com.foo.sync", {}, {})));

    // The host comes first, then each component's identifier in component order, skipping empty
    // and missing ones and keeping the shared com.foo.sync only once.
    EXPECT_THAT(inspection.allBundleIDs,
                ElementsAre("com.foo.app", "com.foo.agent", "com.foo.share", "com.foo.sync"));
    // The union of the host's and components' groups in first-seen order, with the empty string
    // dropped and group.foo kept once.
    EXPECT_THAT(inspection.exactAppGroups,
                ElementsAre("FOO1234567.group.shared", "group.foo", "group.share"));

    // Each uninstaller's detail is this prefix followed by the uninstaller's full path.
    const std::string vendorFirst =
        "Use the vendor's uninstaller first, then re-scan for leftovers: ";
    const std::string pointDetail =
        "Extension point 'com.apple.FileProvider-nonUI' requires vendor/OS removal before deleting "
        "the host app.";
    // Uninstallers come first in listing order, then component blockers in component order. Sync
    // gives two, File Provider before network, while the share-services point and the nested apps
    // raise none.
    EXPECT_THAT(
        blockerTexts(inspection.blockers),
        ElementsAre(
            BlockerText{BlockerKind::builtInUninstaller, "Built-in uninstaller found",
                        vendorFirst + c + "/Resources/Uninstall Foo.app",
                        c + "/Resources/Uninstall Foo.app"},
            BlockerText{BlockerKind::builtInUninstaller, "Built-in uninstaller found",
                        vendorFirst + c + "/Resources/uninstall.sh", c + "/Resources/uninstall.sh"},
            BlockerText{
                BlockerKind::kernelExtension,
                "Embedded Kernel Extension (.kext): Contents/Library/Extensions/Driver.kext",
                "Use the vendor uninstaller to unload and remove the kext cleanly.",
                c + "/Library/Extensions/Driver.kext"},
            BlockerText{BlockerKind::systemExtension,
                        "Embedded System Extension: "
                        "Contents/Library/SystemExtensions/Filter.systemextension",
                        "Use the vendor/OS removal process while the host app is still installed, "
                        "then reboot.",
                        c + "/Library/SystemExtensions/Filter.systemextension"},
            BlockerText{BlockerKind::fileProviderExtension, "File Provider Extension: com.foo.sync",
                        pointDetail, c + "/PlugIns/Sync.appex"},
            BlockerText{BlockerKind::networkExtension,
                        "Network Extension Entitlement: com.foo.sync",
                        "Contains com.apple.developer.networking.networkextension — remove "
                        "VPN/filter via app or "
                        "System Settings first.",
                        c + "/PlugIns/Sync.appex"}));
}

// The third argument sets how many workers check components; one runs them in sequence, and 64
// exceeds the eight components, so idle workers must not change the result or its order.
TEST(Inspect, ConcurrentComponentChecksGiveTheSameResultAsSequentialOnes) {
    const testing::BuiltMac mac(fooDescription());
    const std::string foo = mac.path("/Applications/Foo.app");
    const AppInspection sequential = AppInspector::inspect(mac.host(), foo, 1);
    for (std::size_t workers : {2u, 4u, 64u}) {
        const AppInspection concurrent = AppInspector::inspect(mac.host(), foo, workers);
        EXPECT_EQ(concurrent.components, sequential.components) << workers;
        EXPECT_EQ(blockerTexts(concurrent.blockers), blockerTexts(sequential.blockers)) << workers;
        EXPECT_EQ(concurrent.allBundleIDs, sequential.allBundleIDs) << workers;
        EXPECT_EQ(concurrent.exactAppGroups, sequential.exactAppGroups) << workers;
    }
}

// Code 1 is a target not named .app, code 2 a missing path, and code 3 any bundle whose identifier
// cannot be read: absent, empty, malformed, missing from a wrapped layout, or behind a pipe.
TEST(Inspect, FailsWithTheThreeIdentityErrors) {
    const json apps = json::array({
        {{"path", "/Applications/NoID.app"}, {"info", {{"CFBundleName", "NoID"}}}},
        {{"path", "/Applications/EmptyID.app"}, {"info", {{"CFBundleIdentifier", ""}}}},
        {{"path", "/Applications/Broken.app"}, {"infoPlist", "malformed"}},
        {{"path", "/Applications/Hollow.app"}, {"layout", "wrapped"}, {"infoPlist", "none"}},
        {{"path", "/Applications/Piped.app"}, {"infoPlist", "none"}},
    });
    // The .bundle folder exists, so it fails on its name alone.
    const json dirs = json::array({{{"path", "/Applications/Foo.bundle"}}});
    const testing::BuiltMac mac({{"apps", apps}, {"directories", dirs}});
    // Reading a named pipe would block; it must count as unreadable.
    ASSERT_EQ(::mkfifo(mac.path("/Applications/Piped.app/Contents/Info.plist").c_str(), 0644), 0);

    const std::string noIdentifier =
        "Could not read CFBundleIdentifier from {} (checked Contents/Info.plist, "
        "WrappedBundle/Info.plist, and Info.plist)";
    const std::pair<std::string, int> cases[] = {
        {"/Applications/Foo.bundle", 1}, {"/Applications/Missing.app", 2},
        {"/Applications/NoID.app", 3},   {"/Applications/EmptyID.app", 3},
        {"/Applications/Broken.app", 3}, {"/Applications/Hollow.app", 3},
        {"/Applications/Piped.app", 3},
    };
    // Each case expects both the code and the exact message text.
    for (const auto& [macPath, code] : cases) {
        const std::string path = mac.path(macPath);
        std::string expected = code == 1   ? "Target must be an .app bundle: " + path
                               : code == 2 ? "App not found: " + path
                                           : noIdentifier;
        // Only the identity message embeds the path mid-text, so its placeholder is filled in
        // here.
        if (code == 3) expected.replace(expected.find("{}"), 2, path);
        try {
            // A trailing slash is passed in, yet every expected message shows the path without it.
            AppInspector::inspect(mac.host(), path + "/");
            ADD_FAILURE() << macPath << " was inspected";
        } catch (const TarnwickError& error) {
            EXPECT_EQ(error.code(), code) << macPath;
            EXPECT_EQ(error.description(), expected) << macPath;
            EXPECT_STREQ(TarnwickError::domain, "tarnwick");
        }
    }
}

TEST(Inspect, FlagsLinksNestingAndAppleIdentifiers) {
    json apps = json::array({
        {{"path", "/Applications/Tool.app"}, {"info", {{"CFBundleIdentifier", "Com.Apple.Tool"}}}},
        {{"path", "/Applications/Bin.app"},
         {"plistFormat", "binary"},
         {"info", {{"CFBundleIdentifier", "com.b.bin"}}}},
        {{"path", "/Applications/Big.app"},
         {"info", {{"CFBundleIdentifier", "com.big"}}},
         {"embedded",
          json::array(
              {{{"path", "Contents/Library/LoginItems/Agent.app"},
                {"info", {{"CFBundleIdentifier", "com.big.agent"}, {"CFBundleVersion", "5"}}}}})}},
    });
    json links =
        json::array({{{"path", "/Applications/Alias.app"}, {"target", "/Applications/Tool.app"}}});
    const testing::BuiltMac mac({{"apps", apps}, {"symlinks", links}});

    const std::string bin = mac.path("/Applications/Bin.app");
    // A trailing slash is dropped from appPath, and a binary Info.plist is read like an XML one.
    const AppInspection plain = AppInspector::inspect(mac.host(), bin + "/");
    EXPECT_EQ(plain.appPath, bin);
    EXPECT_EQ(plain.bundleID, "com.b.bin");
    // With neither version key, inspect reports 'unknown', whereas the listing test expects an
    // empty string.
    EXPECT_EQ(plain.version, "unknown");
    EXPECT_TRUE(plain.blockers.empty());

    const std::string alias = mac.path("/Applications/Alias.app");
    // Through a link, the identifier comes from the target, while both blockers name the link path
    // that was given.
    const AppInspection linked = AppInspector::inspect(mac.host(), alias);
    EXPECT_EQ(linked.bundleID, "Com.Apple.Tool");
    // Mixed case still counts as Apple's, so the com.apple prefix is matched ignoring case.
    EXPECT_THAT(
        blockerTexts(linked.blockers),
        ElementsAre(
            BlockerText{BlockerKind::invalidAppPath, "Target app path is a symbolic link",
                        "Recipe Step 1 requires inspecting the real .app bundle, not a symlink.",
                        alias},
            BlockerText{BlockerKind::appleSystemApp, "Apple system app (Com.Apple.Tool)",
                        "Never uninstall apps whose CFBundleIdentifier starts with com.apple.",
                        alias}));

    const std::string nested =
        mac.path("/Applications/Big.app/Contents/Library/LoginItems/Agent.app");
    // A bundle under another .app is still inspected, but flagged so that the parent is removed
    // instead.
    const AppInspection helper = AppInspector::inspect(mac.host(), nested);
    EXPECT_EQ(helper.version, "5");
    EXPECT_THAT(
        blockerTexts(helper.blockers),
        ElementsAre(BlockerText{
            BlockerKind::invalidAppPath, "App is nested inside another .app bundle",
            "Uninstall the parent application instead of a nested helper bundle.", nested}));
}

TEST(Inspect, ListsTheExtensionsOfAWrappedAppButNotItsInnerBundle) {
    json game = {
        {"path", "/Applications/Game.app"},
        {"layout", "wrapped"},
        {"wrapper", {{"inner", "Inner.app"}}},
        {"info", {{"CFBundleIdentifier", "com.g.game"}, {"CFBundleDisplayName", " Gamma "}}},
        {"signature", {{"strictError", "resource envelope is obsolete"}}},
        {"embedded", json::array({{{"path", "Wrapper/Inner.app/PlugIns/Widget.appex"},
                                   {"info", {{"CFBundleIdentifier", "com.g.game.widget"}}}}})}};
    const testing::BuiltMac mac(json{{"apps", json::array({game})}});
    const std::string path = mac.path("/Applications/Game.app");
    const AppInspection inspection = AppInspector::inspect(mac.host(), path);

    EXPECT_TRUE(inspection.isWrappediOSApp);
    // The display name is trimmed of its surrounding spaces.
    EXPECT_EQ(inspection.appName, "Gamma");
    // A wrapped app is verified without the strict checks.
    EXPECT_TRUE(inspection.signatureValid);
    EXPECT_EQ(inspection.signatureNote, "Valid iOS/iPadOS signature");
    // Only the host and the widget appear: Inner.app itself is not a component, though its plug-in
    // is.
    ASSERT_EQ(inspection.components.size(), 2u);
    EXPECT_EQ(inspection.components[1].relativePath, "Wrapper/Inner.app/PlugIns/Widget.appex");
    EXPECT_EQ(inspection.components[1].kind, ComponentKind::appExtension);
    EXPECT_THAT(inspection.allBundleIDs, ElementsAre("com.g.game", "com.g.game.widget"));
}

TEST(Inspect, TurnsVerificationFailuresIntoNotes) {
    json apps = json::array({
        {{"path", "/Applications/Strict.app"},
         {"info", {{"CFBundleIdentifier", "com.s.strict"}}},
         {"signature", {{"strictError", "resource envelope is obsolete"}}}},
        {{"path", "/Applications/Plain.app"}, {"info", {{"CFBundleIdentifier", "com.p.plain"}}}},
    });
    const testing::BuiltMac mac(json{{"apps", apps}});
    const std::string strict = mac.path("/Applications/Strict.app");
    const std::string plain = mac.path("/Applications/Plain.app");

    const AppInspection strictInspection = AppInspector::inspect(mac.host(), strict);
    EXPECT_FALSE(strictInspection.signatureValid);
    // A strict-check failure becomes a note made of the bundle path and the tool's message.
    EXPECT_EQ(strictInspection.signatureNote, strict + ": resource envelope is obsolete");
    const AppInspection unsignedInspection = AppInspector::inspect(mac.host(), plain);
    EXPECT_FALSE(unsignedInspection.signatureValid);
    EXPECT_EQ(unsignedInspection.signatureNote, plain + ": code object is not signed at all");
    EXPECT_EQ(unsignedInspection.teamID, std::nullopt);

    // A tool that fails without a word.
    const std::string codesign = mac.path("/usr/bin/codesign");
    std::filesystem::remove(codesign);
    // The replacement script prints a team line to standard output and exits 1 without an error
    // message.
    std::ofstream(codesign) << "#!/bin/sh\necho 'TeamIdentifier=SILENT'\nexit 1\n";
    ::chmod(codesign.c_str(), 0755);
    const AppInspection silent = AppInspector::inspect(mac.host(), plain);
    EXPECT_FALSE(silent.signatureValid);
    // A failure with no message gets this generic note.
    EXPECT_EQ(silent.signatureNote, "Unsigned or modified");
    // The team query's exit status does not matter.
    EXPECT_EQ(silent.teamID, "SILENT");
}

TEST(Inspect, PassesARelativePathStartingWithADashToTheToolAsAPath) {
    json dash = {{"path", "/Applications/-Dash.app"},
                 {"info", {{"CFBundleIdentifier", "com.d.dash"}}},
                 {"signature", {{"teamIdentifier", "DASH123456"}}}};
    const testing::BuiltMac mac(json{{"apps", json::array({dash})}});
    // The working directory is switched so the bare relative name resolves, then restored so later
    // tests run from where they started.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(mac.path("/Applications"));
    // Passed unchanged, the leading dash could make the tool read the name as an option; the valid
    // note and team show it was read as a path.
    const AppInspection inspection = AppInspector::inspect(mac.host(), "-Dash.app");
    std::filesystem::current_path(previous);

    EXPECT_EQ(inspection.bundleID, "com.d.dash");
    EXPECT_EQ(inspection.signatureNote, "Valid strict signature");
    EXPECT_EQ(inspection.teamID, "DASH123456");
}

}  // namespace
}  // namespace tarnwick
