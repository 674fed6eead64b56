// The fields of the system tools' advisory lines, read from real captures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "BuiltMac.h"
#include "core/inspector/AppInspector.h"
#include "core/planner/AdvisoryFields.h"
#include "core/planner/ArtifactScanner.h"

namespace tarnwick {
namespace {

using AdvisoryFields::Registration;

// The capture's lines as the evidence collector keeps them: trimmed, empty ones
// dropped; a transcript's "$ command" lines and "# " comment marks left out.
std::vector<std::string> captureLines(const std::string& name) {
    std::ifstream in(std::string(TARNWICK_TOOL_OUTPUTS_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line = line.substr(first);
        if (line.starts_with("$ ") || line.starts_with("# >")) continue;
        if (line.starts_with("#")) line = line.substr(std::min<std::size_t>(line.size(), 2));
        line = line.substr(0, line.find_last_not_of(" \t\r") + 1);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

template <typename Parse>
std::vector<Registration> parsedLines(const std::string& capture, Parse parse) {
    std::vector<Registration> parsed;
    for (const std::string& line : captureLines(capture))
        if (auto fields = parse(line)) parsed.push_back(*fields);
    return parsed;
}

TEST(AdvisoryFields, SystemExtensionRowsOfRealCaptures) {
    struct Case {
        std::string capture;
        std::vector<Registration> expected;
    };
    const std::vector<Case> cases{
        {"systemextensionsctl-list-es-two-activated-2026.txt",
         {{"ai.canyonroad.agentsh.SysExt", "1.0", "14", "WCKWMMKJ35",
           "ai.canyonroad.agentsh.SysExt", "activated enabled", ""},
          {"ai.canyonroad.beacon.sysext", "0.1.0", "1781653639", "WCKWMMKJ35",
           "Beacon System Extension", "activated enabled", ""}}},
        {"systemextensionsctl-list-network-and-es-hint-macos26.txt",
         {{"com.strongdm.leash.LeashNetworkFilter", "1.1.0", "20251027.1", "W5HSYBBJGA",
           "Leash Network Filter", "activated enabled", ""},
          {"com.strongdm.leash.LeashES", "1.1.0", "20251027.1", "W5HSYBBJGA", "LeashES",
           "activated enabled", ""}}},
        // Copied from a terminal: the tabs became runs of spaces.
        {"systemextensionsctl-list-cmio-and-uninstall-sip-homebrew-comment.txt",
         {{"com.sony.imagingedge.iew.CameraExt", "1.2.0.02210", "1", "__", "CameraExt",
           "activated enabled", ""}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsedLines(c.capture, AdvisoryFields::systemExtension), c.expected) << c.capture;
}

TEST(AdvisoryFields, SystemExtensionRowsWithEmptyFlagsAndOtherLines) {
    // Empty flag columns vanish when the line is trimmed; the state still says it all.
    EXPECT_EQ(AdvisoryFields::systemExtension(
                  "\t\tTEAM123456\tcom.example.filter (2.0/7)\tExample Filter\t"
                  "[terminated waiting to uninstall on reboot]"),
              (Registration{"com.example.filter", "2.0", "7", "TEAM123456", "Example Filter",
                            "terminated waiting to uninstall on reboot", ""}));
    EXPECT_EQ(AdvisoryFields::systemExtension(
                  "*\tTEAM123456\tcom.example.filter (2.0/7)\tFilter\t[activated waiting for user]")
                  ->state,
              "activated waiting for user");
    for (const char* line :
         {"2 extension(s)", "enabled\tactive\tteamID\tbundleID (version)\tname\t[state]",
          "--- com.apple.system_extension.endpoint_security (Go to 'System Settings > General > "
          "Login Items & Extensions > Endpoint Security Extensions' to modify these system "
          "extension(s))",
          "*\t*\tTEAM\tno version here\tName\t[activated enabled]",
          "*\t*\tTEAM\tcom.example.x (1/2)\tName\tactivated enabled", ""})
        EXPECT_EQ(AdvisoryFields::systemExtension(line), std::nullopt) << line;
}

TEST(AdvisoryFields, PlugInLinesOfRealCapturesAndTheStandInsLayout) {
    EXPECT_THAT(parsedLines("pluginkit-m-p-grep-enabled-line.txt", AdvisoryFields::plugIn),
                ::testing::ElementsAre(Registration{"com.antimatterstudios.diskjockey.ext4",
                                                    "0.1.0", "", "", "", "elected to use", ""}));
    // The 2019 capture, copied from a terminal: single spaces, and a path with spaces
    // of its own (the capture holds it on the line of its grep command).
    EXPECT_EQ(
        AdvisoryFields::plugIn(
            "!    co.borama.AUHost.VolumePlugin(1.0) FBCF4FEC-E388-40BC-8731-91F06A835EAD "
            "2019-09-26 01:37:13 +0000 /Users/user_e/Desktop/AUHost 2019-09-26 "
            "03-36-24/AUHost.app/Contents/PlugIns/VolumePlugin.appex"),
        (Registration{"co.borama.AUHost.VolumePlugin", "1.0", "", "", "", "elected for debugging",
                      "/Users/user_e/Desktop/AUHost 2019-09-26 "
                      "03-36-24/AUHost.app/Contents/PlugIns/VolumePlugin.appex"}));
    // What `pluginkit -m -A -D -v` prints, trimmed (no election: the mark was a space).
    EXPECT_EQ(AdvisoryFields::plugIn(
                  "org.shirls.sshdrive.fileprovider(0.1.0)\t55C4395C-E92A-4ECC-9A14-624CC2746CBD\t"
                  "2026-09-03 16:28:26 +0000\t/Applications/SSH Drive (v2).app/Contents/PlugIns/"
                  "SSHDriveFileProvider.appex"),
              (Registration{"org.shirls.sshdrive.fileprovider", "0.1.0", "", "", "", "no election",
                            "/Applications/SSH Drive (v2).app/Contents/PlugIns/"
                            "SSHDriveFileProvider.appex"}));
    EXPECT_EQ(AdvisoryFields::plugIn("-    org.example.share(3)")->state, "elected to ignore");
    EXPECT_EQ(AdvisoryFields::plugIn("=    org.example.share(3)")->state,
              "superseded by another plug-in");
    for (const char* line : {"(1 plug-in)", "Path = /Applications/SSH Drive.app", "",
                             "+    org.example.share(3)\tUUID\tnot a path"})
        EXPECT_EQ(AdvisoryFields::plugIn(line), std::nullopt) << line;
}

// The stand-in tools print what a Mac prints: the collected lines read as fields.
TEST(AdvisoryFields, LinesCollectedFromTheStandInTools) {
    const std::string app = "/Applications/Scribe Pro.app";
    testing::BuiltMac mac(nlohmann::json{
        {"apps", {{{"path", app}, {"info", {{"CFBundleIdentifier", "com.example.scribe"}}}}}},
        {"systemExtensions",
         {{{"identifier", "com.example.scribe.filter"}, {"teamID", "TEAM123456"}}}},
        {"plugIns",
         {{{"identifier", "org.copy.share"}, {"path", app + "/Contents/PlugIns/Share.appex"}}}},
    });
    const AdvisoryEvidence evidence = ArtifactScanner::collectAdvisoryEvidence(
        mac.host(), AppInspector::inspect(mac.host(), mac.path(app)));
    ASSERT_EQ(evidence.systemExtensionsMatches.size(), 1u);
    const auto extension = AdvisoryFields::systemExtension(evidence.systemExtensionsMatches[0]);
    ASSERT_TRUE(extension) << evidence.systemExtensionsMatches[0];
    EXPECT_EQ(extension->identifier, "com.example.scribe.filter");
    EXPECT_EQ(extension->teamID, "TEAM123456");
    EXPECT_FALSE(extension->state.empty());
    ASSERT_EQ(evidence.pluginKitMatches.size(), 1u);
    const auto plugIn = AdvisoryFields::plugIn(evidence.pluginKitMatches[0]);
    ASSERT_TRUE(plugIn) << evidence.pluginKitMatches[0];
    EXPECT_EQ(plugIn->identifier, "org.copy.share");
    EXPECT_EQ(plugIn->path, app + "/Contents/PlugIns/Share.appex");
}

}  // namespace
}  // namespace tarnwick
