/*
 * Runs the scan command against a small simulated Mac that holds three leftover folders and one
 * keychain item whose label carries an escape byte, then checks the text and the JSON output. The
 * text form must group traces under vendor identifiers, list com.acme ahead of com.zenco, print
 * the escape byte as visible characters, and leave standard error empty when it is not a terminal.
 * The JSON form must carry two groups, and each item must have every field listed below.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BuiltMac.h"
#include "CliRun.h"

namespace tarnwick {
namespace {

using nlohmann::json;

TEST(CliScan, TextAndJsonShowTheGroupsInTheScansOrder) {
    const testing::BuiltMac mac(
        json{{"directories", json::array({{{"path", "~/Library/Caches/com.acme.sync"}},
                                          {{"path", "~/Library/Application Support/Acme"}},
                                          {{"path", "~/Library/Caches/com.zenco.tool"}}})},
             {"keychainItems",
              json::array({{{"class", "genericPassword"}, {"label", "Acme\x1b[2J"}}})}});

    const auto text = testing::runCli({"--root", mac.root(), "scan"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_THAT(text.out,
                ::testing::HasSubstr("Acme (Sync)  [com.acme]  High (3 traces)  3 items"));
    EXPECT_THAT(text.out, ::testing::HasSubstr("Uninstalled vendor folder (acme)"));
    // The label's ESC byte (0x1B) must come out as the four visible characters \x1B, never as the
    // raw byte.
    EXPECT_THAT(text.out, ::testing::HasSubstr("Keychain: Acme\\x1B[2J"));
    EXPECT_LT(text.out.find("[com.acme]"), text.out.find("[com.zenco]"));
    EXPECT_THAT(text.out, ::testing::HasSubstr("0 installed applications"));
    EXPECT_EQ(text.err, "") << "no progress when standard error is no terminal";

    const auto out = testing::runCli({"--root", mac.root(), "scan", "--json"});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    const json result = json::parse(out.out);
    // Four traces give only two groups, so the two acme folders and the acme keychain item share
    // the first group.
    ASSERT_EQ(result["groups"].size(), 2u);
    const json& item = result["groups"][0]["items"][0];
    for (const char* key : {"path", "locationLabel", "sizeBytes", "isSymlink", "requiresAdmin",
                            "matchedBy", "kind", "displayTitle", "payload", "selected"})
        EXPECT_TRUE(item.contains(key)) << key;
    EXPECT_EQ(result["groups"][0]["identifier"], "com.acme");
    EXPECT_EQ(result["installedAppCount"], 0);
    EXPECT_TRUE(result["coverageWarnings"].is_array());
}

}  // namespace
}  // namespace tarnwick
