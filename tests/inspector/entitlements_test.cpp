/*
 * Feeds raw text through AppInspector::parseEntitlementsXML and checks the application groups and
 * network-extension flag it reports. It covers a property list found after leading text or without
 * an XML declaration, and inputs that must yield an empty summary.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "BundleFixtures.h"
#include "core/inspector/AppInspector.h"

namespace tarnwick {
namespace {

using testing::plistXML;

// Views the string's characters as the byte span the parser takes, without copying them.
AppInspector::EntitlementsSummary parse(const std::string& output) {
    return AppInspector::parseEntitlementsXML(
        std::span(reinterpret_cast<const std::uint8_t*>(output.data()), output.size()));
}

TEST(ParseEntitlementsXML, ReadsGroupsAndNetworkKeyFromWhereThePlistStarts) {
    // The cases expect these groups in this order, with the empty string kept, so the parser
    // neither sorts nor drops entries.
    const std::string groups =
        "<key>com.apple.security.application-groups</key><array><string>TEAM.b</string>"
        "<string></string><string>group.a</string></array>";
    // The key's value is false, yet the cases expect the flag set, so the key's presence alone
    // counts.
    const std::string network =
        "<key>com.apple.developer.networking.networkextension</key><false/>";
    const std::string bare = "<plist version=\"1.0\"><dict>" + groups + "</dict></plist>";

    struct Case {
        std::string name;
        std::string output;
        std::vector<std::string> groups;
        bool network;
    };
    // One non-string member voids the whole group list, while the network key beside it is still
    // read.
    const Case cases[] = {
        {"plain", plistXML(groups + network), {"TEAM.b", "", "group.a"}, true},
        {"after other text",
         "Executable=/A.app/Contents/MacOS/A\n" + plistXML(groups),
         {"TEAM.b", "", "group.a"},
         false},
        {"no declaration", "noise " + bare, {"TEAM.b", "", "group.a"}, false},
        {"groups not all strings",
         plistXML("<key>com.apple.security.application-groups</key><array><string>a</"
                  "string><integer>1</integer>"
                  "</array>" +
                  network),
         {},
         true},
        {"no property list", "Executable=/A.app\nno entitlements", {}, false},
        {"empty", "", {}, false},
        {"truncated", plistXML(groups).substr(0, 120), {}, false},
        {"top level is an array",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>",
         {},
         false},
    };
    for (const Case& c : cases) {
        const auto summary = parse(c.output);
        EXPECT_EQ(summary.appGroups, c.groups) << c.name;
        EXPECT_EQ(summary.hasNetworkExtension, c.network) << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
