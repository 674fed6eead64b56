// `apps` on small simulated Macs: the JSON records and the aligned table.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BuiltMac.h"
#include "CliRun.h"
#include "JsonShape.h"
#include "SharedMacTest.h"

namespace tarnwick::testing {
namespace {

using nlohmann::json;

// Moves info into the record; an app is a path plus its info dictionary.
json app(const std::string& path, json info) {
    return {{"path", path}, {"info", std::move(info)}};
}

// Both application folders, a vendor sub-folder, a wrapped iPhone app, a name
// wider in bytes than in columns (sorting last in any collation), and an Apple app that must stay
// hidden.
json smallMac() {
    // Game uses the wrapped layout with an inner Game.app, and its CFBundleDisplayName "Quest" is
    // what the listing shows. The Ωmegä bundle has no version key, so its version comes out empty.
    return {
        {"apps", json::array({
                     app("/Applications/Zeta Tool.app", {{"CFBundleIdentifier", "com.zeta.tool"},
                                                         {"CFBundleShortVersionString", "2.0"}}),
                     app("~/Applications/alpha.app",
                         {{"CFBundleIdentifier", "com.alpha.app"}, {"CFBundleVersion", "123"}}),
                     app("/Applications/Vendor/Ωmegä Ünï.app",
                         {{"CFBundleIdentifier", "com.vendor.unicode"}}),
                     {{"path", "/Applications/Game.app"},
                      {"layout", "wrapped"},
                      {"wrapper", {{"inner", "Game.app"}}},
                      {"info",
                       {{"CFBundleIdentifier", "com.games.quest"},
                        {"CFBundleDisplayName", "Quest"},
                        {"CFBundleShortVersionString", "1.5"}}}},
                     app("/Applications/Safari.app", {{"CFBundleIdentifier", "com.apple.Safari"}}),
                 })}};
}

class CliApps : public SharedMacTest<CliApps> {
  public:
    static json description() { return smallMac(); }
};

TEST_F(CliApps, JsonIsTheSortedRecordsWithOnDiskPaths) {
    const CliRun run = runCli({"--root", mac_->root(), "apps", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto apps = run.json();
    ASSERT_TRUE(apps.is_array());
    for (const auto& entry : apps) expectInstalledAppShape(entry);

    // Builds the exact record expected for one app. sizeBytes and lastUsedTime are null in this
    // listing.
    auto expected = [&](const std::string& macPath, const char* name, const char* id,
                        const char* version, bool wrapped) {
        return OrderedJson{
            {"path", mac_->path(macPath)}, {"name", name},         {"bundleID", id},
            {"version", version},          {"sizeBytes", nullptr}, {"isWrappediOSApp", wrapped},
            {"lastUsedTime", nullptr}};
    };
    // The order is alpha, Quest, Zeta Tool, Ωmegä Ünï. Byte order would put "Quest" before
    // "alpha", so the sort ignores case. Safari is left out, which leaves four records.
    EXPECT_EQ(
        apps,
        OrderedJson::array({
            expected("/Users/alex/Applications/alpha.app", "alpha", "com.alpha.app", "123", false),
            expected("/Applications/Game.app", "Quest", "com.games.quest", "1.5", true),
            expected("/Applications/Zeta Tool.app", "Zeta Tool", "com.zeta.tool", "2.0", false),
            expected("/Applications/Vendor/Ωmegä Ünï.app", "Ωmegä Ünï", "com.vendor.unicode", "",
                     false),
        }));
}

// Where a cell starts, in terminal columns: one per UTF-8 code point.
std::size_t columnOf(const std::string& line, const std::string& cell) {
    // Byte offset of the first match, or npos when the cell is not in the line.
    const auto at = line.find(cell);
    if (at == std::string::npos) return std::string::npos;
    std::size_t columns = 0;
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), giving one column per code
    // point. Example: "Ωm" is three bytes but two columns.
    for (std::size_t i = 0; i < at; ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++columns;
    return columns;
}

TEST_F(CliApps, TableAlignsColumnsAndShowsPathsOnTheSimulatedMac) {
    const CliRun run = runCli({"--root", mac_->root(), "apps"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Paths must print in macOS form, so the on-disk root never appears.
    EXPECT_EQ(run.out.find(mac_->root()), std::string::npos) << "root leaked into " << run.out;

    const auto table = linesOf(run.out);
    // Seven lines: the header, four rows, a blank line and the count.
    ASSERT_EQ(table.size(), 7u) << run.out;
    EXPECT_THAT(table[0], ::testing::MatchesRegex("NAME +VERSION +BUNDLE IDENTIFIER +PATH"));
    struct Row {
        const char* name;
        const char* version;
        const char* id;
        const char* path;
    };
    const std::vector<Row> rows{
        {"alpha", "123", "com.alpha.app", "/Users/alex/Applications/alpha.app"},
        {"Quest", "1.5", "com.games.quest", "/Applications/Game.app"},
        {"Zeta Tool", "2.0", "com.zeta.tool", "/Applications/Zeta Tool.app"},
        {"Ωmegä Ünï", "-", "com.vendor.unicode", "/Applications/Vendor/Ωmegä Ünï.app"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& line = table[i + 1];
        SCOPED_TRACE(line);
        EXPECT_EQ(columnOf(line, rows[i].name), 0u);
        // The two leading spaces tie the match to the gap before the version cell, so the same
        // characters elsewhere in the line are not picked. Adding 2 gives the version's own
        // column, which must equal the column of VERSION.
        EXPECT_EQ(columnOf(line, std::string("  ") + rows[i].version) + 2,
                  columnOf(table[0], "VERSION"));
        EXPECT_EQ(columnOf(line, rows[i].id), columnOf(table[0], "BUNDLE IDENTIFIER"));
        EXPECT_EQ(columnOf(line, rows[i].path), columnOf(table[0], "PATH"));
        // The path is the last column and carries no trailing padding.
        EXPECT_TRUE(line.ends_with(rows[i].path));
    }
    EXPECT_EQ(table[5], "");
    // The count excludes the Apple app that is not listed.
    EXPECT_EQ(table[6], "4 applications");
}

TEST(CliAppsEmpty, SaysSoInTextAndPrintsAnEmptyArray) {
    // Builds its own empty Mac instead of a shared one, since it needs no applications at all.
    const BuiltMac mac(json{{"apps", json::array()}});
    const CliRun text = runCli({"--root", mac.root(), "apps"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "No applications found in /Applications or ~/Applications.\n");
    // Options in another order, with --root after the command, still work; an empty listing is the
    // JSON array [].
    const CliRun json = runCli({"apps", "--json", "--root", mac.root()});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.json(), OrderedJson::array());
}

// Names and identifiers come from the bundles: a control character in them
// must reach the terminal as visible text, never as a command to it.
TEST(CliText, ControlCharactersFromBundlesAreShownEscaped) {
    // The identifier holds an ESC-led colour sequence and the C1 character U+009B, and the version
    // holds a line feed.
    const BuiltMac mac(
        json{{"apps", json::array({app("/Applications/Red.app",
                                       {{"CFBundleIdentifier", "com.red.\u001b[31mapp\u009b"},
                                        {"CFBundleShortVersionString", "1.0\n2"}})})}});
    for (const auto& arguments :
         {std::vector<std::string>{"apps"}, {"inspect", "/Applications/Red.app"}}) {
        std::vector<std::string> full{"--root", mac.root()};
        full.insert(full.end(), arguments.begin(), arguments.end());
        const CliRun run = runCli(full);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Neither a raw ESC nor the two-byte UTF-8 form of U+009B may reach standard output.
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("\xC2\x9B"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("com.red.\\x1B[31mapp\\u009B"), std::string::npos) << run.out;
    }
    // JSON keeps the values as they are; it escapes them itself.
    const auto apps = runCli({"--root", mac.root(), "apps", "--json"}).json();
    // The comparison is on the parsed string, so how the printed JSON escaped it does not matter.
    EXPECT_EQ(apps[0]["bundleID"], "com.red.\x1b[31mapp\u009b");
}

}  // namespace
}  // namespace tarnwick::testing
