// Advisory lines read into fields, on the real tools' captures.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/planner/AdvisoryFields.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::ArtifactScanner {
namespace {

// The capture's lines as the evidence keeps them: trimmed of spaces and tabs.
std::vector<std::string> captureLines(const std::string& name) {
    std::ifstream in(std::string(TARNWICK_TOOL_OUTPUTS_DIR) + "/" + name);
    EXPECT_TRUE(in) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(text::trimmedWhitespace(line));
    return lines;
}

TEST(AdvisoryFields, SystemExtensionRowsOfTheCaptures) {
    std::vector<SystemExtensionFields> rows;
    for (const char* capture : {"systemextensionsctl-list-es-two-activated-2026.txt",
                                "systemextensionsctl-list-network-and-es-hint-macos26.txt"})
        for (const auto& line : captureLines(capture))
            if (auto row = parseSystemExtensionLine(line)) rows.push_back(*row);
    // Counts, category and header lines are no rows.
    ASSERT_EQ(rows.size(), 4u);
    const auto& beacon = rows[1];
    EXPECT_TRUE(beacon.enabled && beacon.active);
    EXPECT_EQ(beacon.teamID, "WCKWMMKJ35");
    EXPECT_EQ(beacon.bundleID, "ai.canyonroad.beacon.sysext");
    EXPECT_EQ(beacon.version, "0.1.0/1781653639");
    EXPECT_EQ(beacon.name, "Beacon System Extension");
    EXPECT_EQ(beacon.state, "activated enabled");
    EXPECT_EQ(rows[2].name, "Leash Network Filter");
}

TEST(AdvisoryFields, SystemExtensionFlagsTrimmedAwayAreEmpty) {
    const struct {
        std::string line;
        bool enabled, active;
    } cases[] = {
        {"*\t*\tT\tcom.v.x (1/1)\tX\t[activated enabled]", true, true},
        {"*\t\tT\tcom.v.x (1/1)\tX\t[activated waiting for user]", true, false},
        {"*\tT\tcom.v.x (1/1)\tX\t[terminated waiting to uninstall on reboot]", false, true},
        {"T\tcom.v.x (1/1)\tX\t[terminated waiting to uninstall on reboot]", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto row = parseSystemExtensionLine(c.line);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->enabled, c.enabled);
        EXPECT_EQ(row->active, c.active);
        EXPECT_EQ(row->bundleID, "com.v.x");
    }
    for (const char* notARow :
         {"2 extension(s)", "enabled\tactive\tteamID\tbundleID (version)\tname\t[state]", "",
          "*\t*\tT\tcom.v.x\tX\tactivated"})
        EXPECT_FALSE(parseSystemExtensionLine(notARow)) << notARow;
}

TEST(AdvisoryFields, PluginLinesOfTheCapturesAndTheListingForm) {
    std::optional<PluginFields> grep, old;
    for (const auto& line : captureLines("pluginkit-m-p-grep-enabled-line.txt"))
        if (line.starts_with("+")) grep = parsePluginLine(line);
    for (const auto& line : captureLines("pluginkit-mv-single-line-2019.txt")) {
        const auto bang = line.find('!');
        if (bang != std::string::npos) old = parsePluginLine(line.substr(bang));
    }
    ASSERT_TRUE(grep && old);
    EXPECT_EQ(grep->election, "+");
    EXPECT_EQ(grep->identifier, "com.antimatterstudios.diskjockey.ext4");
    EXPECT_EQ(grep->version, "0.1.0");
    EXPECT_EQ(old->election, "!");
    EXPECT_EQ(old->identifier, "co.borama.AUHost.VolumePlugin");
    EXPECT_EQ(old->uuid, "FBCF4FEC-E388-40BC-8731-91F06A835EAD");
    EXPECT_EQ(old->timestamp, "2019-09-26 01:37:13 +0000");
    EXPECT_EQ(old->path,
              "/Users/user_e/Desktop/AUHost 2019-09-26 03-36-24/AUHost.app/Contents/PlugIns/"
              "VolumePlugin.appex");

    const auto tabbed = parsePluginLine(
        "-    com.v.share(2.1)\t55C4395C-E92A-4ECC-9A14-624CC2746CBD\t2026-09-03 16:28:26 "
        "+0000\t/Applications/My App.app/Contents/PlugIns/Share.appex");
    ASSERT_TRUE(tabbed);
    EXPECT_EQ(pluginElectionText(tabbed->election), "disabled");
    EXPECT_EQ(tabbed->path, "/Applications/My App.app/Contents/PlugIns/Share.appex");
    EXPECT_FALSE(parsePluginLine("(1 plug-in)"));
    EXPECT_FALSE(parsePluginLine("no version here"));
}

}  // namespace
}  // namespace tarnwick::ArtifactScanner
