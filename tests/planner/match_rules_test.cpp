#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "core/planner/ArtifactScanner.h"
#include "core/planner/PlannerInternal.h"

namespace tarnwick {
namespace {

using namespace ArtifactScanner;

TEST(LocationTables, HoldEveryRowInOrder) {
    ASSERT_EQ(userLibraryLocations().size(), 21u);
    EXPECT_EQ(userLibraryLocations().front().relPath, "Library/Application Support");
    EXPECT_EQ(userLibraryLocations()[5].label, "Preferences (ByHost)");
    EXPECT_EQ(userLibraryLocations().back().relPath, "Library/Spotlight");
    std::vector<std::string_view> deep;
    for (const auto& row : userLibraryLocations())
        if (row.depthTwo) deep.push_back(row.relPath);
    EXPECT_THAT(deep, ::testing::ElementsAre("Library/Application Support", "Library/Caches",
                                             "Library/Preferences", "Library/Logs"));
    EXPECT_EQ(userLibraryLocations()[11].category, ArtifactCategory::userLaunchAgent);
    EXPECT_EQ(userLibraryLocations()[10].category, ArtifactCategory::container);

    ASSERT_EQ(systemLibraryLocations().size(), 10u);
    EXPECT_EQ(systemLibraryLocations()[3].path, "/Library/Logs/DiagnosticReports");
    for (const auto& row : systemLibraryLocations()) EXPECT_EQ(row.path, row.label);

    EXPECT_EQ(standardUserLibraryDirs().size(), 93u);
    EXPECT_TRUE(standardUserLibraryDirs().contains("mobile documents"));
    EXPECT_EQ(ignoredVendorWords().size(), 10u);
    EXPECT_EQ(ignoredProductWords().size(), 9u);
}

TEST(MatchReason, IdentifiersFirstThenTheNameWithWholeStringTests) {
    const std::vector<std::string> ids{"com.example.editor", "com.example.editor.helper"};
    struct Case {
        std::string entry;
        std::vector<std::string> ids;
        std::string name;
        std::optional<std::string> reason;
    } cases[] = {
        {"com.example.editor", ids, "Editor", "Bundle ID (com.example.editor)"},
        {"COM.EXAMPLE.EDITOR.plist", ids, "Editor", "Bundle ID (com.example.editor)"},
        {"com.example.editor.helper.plist", ids, "Editor", "Bundle ID (com.example.editor)"},
        {"com.example.editor.savedState", {"Com.Example.Editor"}, "", "Bundle ID (Com.Example.Editor)"},
        {"com.example.editorx", ids, "", std::nullopt},
        {"com.apple.Safari", {"com.apple.Safari"}, "Safari", std::nullopt},
        {"group.com.apple.notes", {"group.com.apple.notes"}, "", std::nullopt},
        {"Editor", ids, "Editor", "App Name (Editor)"},
        {"EDITOR.plist", {}, "Editor", "App Name (Editor)"},
        {"Editor Tools", {}, "Editor", std::nullopt},
        {"ab.plist", {}, "Ab", std::nullopt},
        {"abc.plist", {}, "Abc", "App Name (Abc)"},
        // Letter case by the full Unicode mapping; lengths in user-perceived characters.
        {"\u00e9diteur.plist", {}, "\u00c9DITEUR", "App Name (\u00c9DITEUR)"},
        {"\u03c3\u03b1\u03c2.log", {}, "\u03a3\u0391\u03a3", "App Name (\u03a3\u0391\u03a3)"},
        {"e\u0301e\u0301.plist", {}, "E\u0301E\u0301", std::nullopt},  // two characters
        {"\u65e5\u672c\u8a9e.plist", {}, "\u65e5\u672c\u8a9e", "App Name (\u65e5\u672c\u8a9e)"},
        // Hostile names change nothing.
        {"-rf", {}, "Editor", std::nullopt},
        {"editor\n.plist", {}, "Editor", std::nullopt},
        {"editor.\xff\xfe", {}, "Editor", "App Name (Editor)"},
        {".plist", {""}, "", std::nullopt},  // an empty identifier claims nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchReason(c.entry, c.ids, c.name), c.reason) << c.entry;
}

TEST(AppGroups, ExactWholeNameMembershipWithoutApplesGroups) {
    const std::set<std::string, std::less<>> groups{"team.group.editor", "group.com.apple.x"};
    EXPECT_TRUE(isExactAppGroupMatch("TEAM.group.Editor", groups));
    EXPECT_FALSE(isExactAppGroupMatch("team.group.editor.more", groups));
    EXPECT_FALSE(isExactAppGroupMatch("group.com.apple.x", groups));
}

TEST(VendorAndProduct, SecondAndThirdPiecesWhenLongEnoughAndNotIgnored) {
    struct Case {
        const char* id;
        std::optional<std::string> vendor, product;
    } cases[] = {
        {"com.example.editor", "example", "editor"},
        {"com.example.editor.agent", "example", "editor"},
        {"com.acme.app", "acme", std::nullopt},
        {"com.apps.editor", std::nullopt, "editor"},
        {"io.x.y", std::nullopt, std::nullopt},
        {"com.example", std::nullopt, std::nullopt},
        {"com..example..editor", "example", "editor"},
        {"COM.APPLE.Finder", std::nullopt, std::nullopt},
        {"com.Acme.Editor", "acme", "editor"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vendorAndProductTokens(c.id), (VendorAndProduct{c.vendor, c.product})) << c.id;
}

TEST(VendorTempEntries, TokenThenASeparatorOrNothing) {
    EXPECT_FALSE(matchesVendorTempEntry("abc", "abc"));
    EXPECT_TRUE(matchesVendorTempEntry(".acme_cache", "acme"));
    EXPECT_TRUE(matchesVendorTempEntry("acme.log", "Acme"));
    EXPECT_TRUE(matchesVendorTempEntry("ACME", "acme"));
    EXPECT_TRUE(matchesVendorTempEntry("acme-1", "acme"));
    EXPECT_FALSE(matchesVendorTempEntry("acmecorp", "acme"));
    EXPECT_FALSE(matchesVendorTempEntry("..acme", "acme"));
}

TEST(DiagnosticReports, NameOrProductFollowedByDashOrUnderscore) {
    EXPECT_TRUE(isDiagnosticReportMatch("Photo Editor-2024-05-01.ips", "Photo Editor", std::nullopt));
    EXPECT_TRUE(isDiagnosticReportMatch("photoeditor_2024-05-01.crash", "Photo Editor", std::nullopt));
    EXPECT_FALSE(isDiagnosticReportMatch("photo editor.ips", "Photo Editor", std::nullopt));
    EXPECT_FALSE(isDiagnosticReportMatch("abc-1.ips", "Abc", std::nullopt));
    EXPECT_TRUE(isDiagnosticReportMatch("editor_1.ips", "Abc", std::string("editor")));
}

TEST(CrashReporter, NameUnderscoreUUIDAndPlistSuffix) {
    const std::string uuid = "0F3A9C2E-1B4D-4E5F-8A6B-7C8D9E0F1A2B";
    EXPECT_TRUE(isCrashReporterMatch("editor_" + uuid + ".PLIST", "Editor"));
    EXPECT_TRUE(isCrashReporterMatch("PhotoEditor_" + uuid + ".plist", "Photo Editor"));
    EXPECT_FALSE(isCrashReporterMatch("Editor_notauuid.plist", "Editor"));
    EXPECT_FALSE(isCrashReporterMatch("Editor_" + uuid + ".plist.bak", "Editor"));
    EXPECT_FALSE(isCrashReporterMatch("Editor_" + uuid + "0.plist", "Editor"));
    EXPECT_FALSE(isCrashReporterMatch("Ed_" + uuid + ".plist", "Ed"));
    EXPECT_FALSE(isCrashReporterMatch(".plist", "Editor"));
}

TEST(ContainerMetadata, IdentifierOnlyFromADictionaryWithAString) {
    testing::TempDir dir;
    auto container = [&](const std::string& name, const std::string& content) {
        const std::string folder = dir / name;
        std::filesystem::create_directories(folder);
        if (!content.empty())
            std::ofstream(folder + "/.com.apple.containermanagerd.metadata.plist") << content;
        return folder;
    };
    auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>";
    };
    EXPECT_EQ(containerMetadataIdentifier(container("good", plist(
                  "<dict><key>MCMMetadataIdentifier</key><string>com.example.editor</string></dict>"))),
              "com.example.editor");
    EXPECT_EQ(containerMetadataIdentifier(container("none", "")), std::nullopt);
    EXPECT_EQ(containerMetadataIdentifier(container("garbage", "\x01\x02not a plist")), std::nullopt);
    EXPECT_EQ(containerMetadataIdentifier(container("array", plist("<array/>"))), std::nullopt);
    EXPECT_EQ(containerMetadataIdentifier(container("empty", plist(
                  "<dict><key>MCMMetadataIdentifier</key><string></string></dict>"))),
              std::nullopt);
    EXPECT_EQ(containerMetadataIdentifier(container("number", plist(
                  "<dict><key>MCMMetadataIdentifier</key><integer>4</integer></dict>"))),
              std::nullopt);
}

}  // namespace
}  // namespace tarnwick
