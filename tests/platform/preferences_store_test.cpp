// The preferences store reads and rewrites domains only inside the home it is
// given: a link anywhere on the way leads nowhere.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PlatformTestPermit.h"
#include "TempDir.h"
#include "TreeSnapshot.h"
#include "platform/PreferencesStore.h"

namespace tarnwick {
namespace {

using testing::TempDir;
using testing::TreeSnapshot;

const std::string kDomainText =
    R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
    R"(<key>Kept</key><string>value</string></dict></plist>)";
const std::string kHandlers = "com.apple.LaunchServices/com.apple.launchservices.secure";

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> newValue() {
    return bytesOf(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)"
                   R"(<string>changed</string></plist>)");
}

TEST(PreferencesStore, ReadsAndRewritesDomainsInsideTheHome) {
    TempDir mac;
    const std::string home = mac.makeDir("Users/alex");
    mac.writeFile("Users/alex/Library/Preferences/com.vendor.app.plist", kDomainText);
    mac.writeFile("Users/alex/Library/Preferences/" + kHandlers + ".plist", kDomainText);

    for (const std::string& domain : {std::string("com.vendor.app"), kHandlers}) {
        EXPECT_EQ(platform::readPreferencesDomain(home, domain), bytesOf(kDomainText)) << domain;
        EXPECT_EQ(platform::writePreferenceValue(testing::PlatformTestPermit::make(), home, domain,
                                                 "New", newValue()),
                  "")
            << domain;
        const auto written = platform::readPreferencesDomain(home, domain);
        ASSERT_TRUE(written.has_value()) << domain;
        EXPECT_NE(*written, bytesOf(kDomainText)) << domain;
    }
}

TEST(PreferencesStore, NeverReadsOrWritesThroughALink) {
    struct Case {
        const char* name;
        std::string domain;
        // Plants the link; returns the home to hand the store.
        std::function<std::string(const TempDir& mac, const TempDir& outside)> plant;
    };
    const std::string prefs = "Users/alex/Library/Preferences";
    const Case cases[] = {
        {"a linked Preferences folder", "com.vendor.app",
         [&](const TempDir& mac, const TempDir& outside) {
             mac.makeSymlink(prefs, outside / "Preferences");
             return mac / "Users/alex";
         }},
        {"a linked Library folder", "com.vendor.app",
         [&](const TempDir& mac, const TempDir& outside) {
             mac.makeSymlink("Users/alex/Library", outside.path());
             return mac / "Users/alex";
         }},
        {"a linked sub-folder of Preferences", kHandlers,
         [&](const TempDir& mac, const TempDir& outside) {
             mac.makeSymlink(prefs + "/com.apple.LaunchServices",
                             outside / "Preferences/com.apple.LaunchServices");
             return mac / "Users/alex";
         }},
        {"a linked domain file", "com.vendor.app",
         [&](const TempDir& mac, const TempDir& outside) {
             mac.makeDir(prefs);
             mac.makeSymlink(prefs + "/com.vendor.app.plist",
                             outside / "Preferences/com.vendor.app.plist");
             return mac / "Users/alex";
         }},
        {"a home reached through a link", "com.vendor.app",
         [&](const TempDir& mac, const TempDir& outside) {
             outside.writeFile("Library/Preferences/com.vendor.app.plist", kDomainText);
             mac.makeSymlink("Users/linked", outside.path());
             return mac / "Users/linked";
         }},
    };
    for (const auto& c : cases) {
        TempDir mac, outside;
        mac.makeDir("Users/alex");
        outside.writeFile("Preferences/com.vendor.app.plist", kDomainText);
        outside.writeFile("Preferences/" + kHandlers + ".plist", kDomainText);
        const std::string home = c.plant(mac, outside);
        const TreeSnapshot macBefore = TreeSnapshot::take(mac.path());
        const TreeSnapshot outsideBefore = TreeSnapshot::take(outside.path());

        EXPECT_EQ(platform::readPreferencesDomain(home, c.domain), std::nullopt) << c.name;
        EXPECT_NE(platform::writePreferenceValue(testing::PlatformTestPermit::make(), home,
                                                 c.domain, "New", newValue()),
                  "")
            << c.name;
        EXPECT_NE(platform::writePreferenceValue(testing::PlatformTestPermit::make(), home,
                                                 c.domain, "Kept", std::nullopt),
                  "")
            << c.name;

        EXPECT_EQ(TreeSnapshot::differences(macBefore, TreeSnapshot::take(mac.path())), "")
            << c.name;
        EXPECT_EQ(TreeSnapshot::differences(outsideBefore, TreeSnapshot::take(outside.path())), "")
            << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
