#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BuiltMac.h"
#include "core/orphans/InstalledEcosystem.h"

namespace tarnwick::OrphanScanner {
namespace {

using nlohmann::json;

json app(const std::string& path, const std::string& identifier, json embedded = json::array()) {
    return {{"path", path},
            {"info", {{"CFBundleIdentifier", identifier}}},
            {"embedded", std::move(embedded)}};
}

json bundle(const std::string& path, const std::string& identifier) {
    return {{"path", path}, {"info", {{"CFBundleIdentifier", identifier}}}};
}

TEST(InstalledEcosystem, IndexesEverythingInstalled) {
    const testing::BuiltMac mac(json{
        {"apps",
         json::array(
             {app("/Applications/Widget.app", "com.Acme.Widget",
                  json::array({bundle("Contents/XPCServices/U.xpc", "org.vendor.updater.xpc"),
                               bundle("Contents/PlugIns/S.appex", "com.acme.widget.share"),
                               bundle("Contents/Frameworks/K.framework/Versions/A/Helpers/"
                                      "H.app",
                                      "io.kit.helper")})),
              app("/Applications/Big Vendor Tools/Tool.app", "net.big.tool"),
              app("/Applications/Northwind Suite/Suite.app", "com.northwind.suite"),
              app("~/Applications/Mine.app", "nodots")})},
        {"preferencePanes",
         json::array({bundle("/Library/PreferencePanes/Pane.prefPane", "com.paneco.pane")})},
        {"pythonFrameworks", json::array({{{"version", "3.12"}}})},
        {"homebrewCasks", json::array({"acme-sync"})},
    });
    const auto eco = indexInstalledEcosystem(mac.host());

    EXPECT_EQ(eco.indexedBundleCount, 5) << "four applications and one preference pane";
    EXPECT_THAT(eco.bundleIDs, ::testing::UnorderedElementsAre(
                                   "com.acme.widget", "com.acme.widget.share", "net.big.tool",
                                   "com.northwind.suite", "nodots", "com.paneco.pane",
                                   "org.python.python", "acme-sync"));
    EXPECT_THAT(eco.foreignComponentIDs,
                ::testing::UnorderedElementsAre("org.vendor.updater.xpc", "io.kit.helper"));
    EXPECT_THAT(eco.vendorDomains,
                ::testing::UnorderedElementsAre("com.acme", "net.big", "com.northwind",
                                                "com.paneco", "org.python"));
    EXPECT_THAT(eco.nameTokens, ::testing::UnorderedElementsAre("acme", "big", "big vendor tools",
                                                                "northwind", "northwind suite",
                                                                "paneco", "python", "acme-sync"));
}

TEST(InstalledEcosystem, OwnershipRules) {
    InstalledEcosystem eco;
    eco.bundleIDs = {"com.acme.widget"};
    eco.foreignComponentIDs = {"org.vendor.updater.xpc"};
    eco.vendorDomains = {"com.acme"};
    struct Case {
        std::string candidate;
        bool owned;
    };
    const std::vector<Case> cases = {
        {"com.acme.widget", true},
        {"com.acme.widget.helper", true},
        {"com.acme", true},
        {"com.acme.widget.agent.x", true},
        {"com.acme.widget2", false},
        {"com.acme.other", false},
        {"org.vendor.updater.xpc", true},
        {"org.vendor.updater.helper", false},
        {"com.microsoft.office.licensingv2", false},
        {"com.microsoft.shared", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOwnedByInstalledApp(c.candidate, eco), c.owned) << c.candidate;

    eco.bundleIDs.insert("com.microsoft.word");
    eco.vendorDomains.insert("com.microsoft");
    eco.vendorDomains.insert("com.google");
    for (const char* owned : {"com.microsoft.office.licensingv2", "com.microsoft.shared",
                              "com.microsoft.office365service", "com.microsoft.autoupdate2",
                              "com.microsoft.update.agent", "com.google.keystone.agent"})
        EXPECT_TRUE(isOwnedByInstalledApp(owned, eco)) << owned;
    EXPECT_FALSE(isOwnedByInstalledApp("com.microsoft.teams2", eco));
}

TEST(InstalledEcosystem, MissingRootsAndBrokenBundlesIndexNothing) {
    const testing::BuiltMac mac(json{
        {"apps", json::array({{{"path", "/Applications/Broken.app"}, {"infoPlist", "malformed"}},
                              {{"path", "/Applications/Empty.app"},
                               {"info", {{"CFBundleIdentifier", ""}}}}})}});
    const auto eco = indexInstalledEcosystem(mac.host());
    EXPECT_EQ(eco.indexedBundleCount, 2);
    EXPECT_TRUE(eco.bundleIDs.empty());
    EXPECT_TRUE(eco.vendorDomains.empty());
}

}  // namespace
}  // namespace tarnwick::OrphanScanner
