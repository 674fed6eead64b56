#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "BuiltMac.h"
#include "StandinTestSupport.h"
#include "core/system/CommandRunner.h"

namespace tarnwick {
namespace {

using nlohmann::json;

constexpr const char* kLsregister =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
    "Support/lsregister";

// Reads a whole capture file from the tool-outputs folder, in binary mode so its line endings
// reach the comparison unchanged.
std::string capture(const std::string& name) {
    std::ifstream in(std::string(TARNWICK_TOOL_OUTPUTS_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A trailing newline adds no empty last element: "a\nb\n" gives two lines, the same as "a\nb".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The stand-in run directly: the library itself runs its deleting calls only through the gate.
CommandResult security(const testing::BuiltMac& mac, std::vector<std::string> arguments) {
    // Runs the binary that sits at /usr/bin/security inside the built Mac, not the host's own
    // tool.
    const auto run = testing::runProgram(mac.path("/usr/bin/security"), arguments);
    // Repacked as a CommandResult so these tests read results the same way as the
    // CommandRunner::run call in the lsregister test.
    CommandResult result;
    result.exitCode = run.exitCode;
    result.stdout = run.out;
    result.stderr = run.err;
    return result;
}

// One generic password whose service and account the deletion test matches against; "created" is
// kept in the form the dump prints.
const json kSignalItem = {{"class", "genericPassword"},
                          {"label", "Signal Safe Storage"},
                          {"service", "Signal Safe Storage"},
                          {"account", "Signal Key"},
                          {"creator", "aapl"},
                          {"created", "20240815143209Z"}};

TEST(SecurityStandin, DumpsItemsInTheRealLayout) {
    const testing::BuiltMac mac(
        json{{"user", "user_a"}, {"keychainItems", json::array({kSignalItem})}});
    // The keychain path is given as it sits under the user's home in the built Mac, and the dump
    // shows it in its header.
    const auto result = security(
        mac, {"dump-keychain", mac.host().homePath("Library/Keychains/login.keychain-db")});
    ASSERT_EQ(result.exitCode, 0) << result.stderr;
    // Line for line the capture of a real Mac, keychain path included.
    EXPECT_EQ(lines(result.stdout), lines(capture("security-dump-keychain-genp-entry.txt")));
}

// Quoted values escape bytes outside printable ASCII as octal and a backslash as \134, and byte
// values also appear in hexadecimal.
TEST(SecurityStandin, ValuesThatAreNotPrintableAreListedInHexadecimal) {
    const testing::BuiltMac mac(json{
        {"keychainItems",
         json::array({{{"class", "internetPassword"},
                       {"label", "caf\xc3\xa9"},
                       {"server", {{"hex", "0a0b"}}},
                       {"account", "back\\slash"},
                       {"port", 443}},
                      {{"class", "certificate"}, {"label", "Developer ID Application: X"}}})}});
    const auto out = security(mac, {"dump-keychain"}).stdout;
    EXPECT_THAT(out,
                ::testing::HasSubstr("    0x00000007 <blob>=0x636166C3A9  \"caf\\303\\251\"\n"));
    EXPECT_THAT(out, ::testing::HasSubstr("    \"srvr\"<blob>=0x0A0B \n"));
    EXPECT_THAT(out, ::testing::HasSubstr(
                         "    \"acct\"<blob>=0x6261636B5C736C617368  \"back\\134slash\"\n"));
    // The port 443 is printed as a 32-bit hexadecimal number: 443 = 0x1BB, padded to 0x000001BB.
    EXPECT_THAT(out, ::testing::HasSubstr("    \"port\"<uint32>=0x000001BB \n"));
    EXPECT_THAT(out, ::testing::HasSubstr("    \"ptcl\"<uint32>=\"htps\"\n"));
    EXPECT_THAT(out, ::testing::HasSubstr("class: \"inet\"\n"));
    EXPECT_THAT(out, ::testing::HasSubstr("class: 0x80001000 \n"));
    EXPECT_THAT(out, ::testing::HasSubstr("    \"labl\"<blob>=\"Developer ID Application: X\"\n"));
}

// Both items share the service "Signal Safe Storage", so deleting by -s matches two items but must
// remove only the first.
TEST(SecurityStandin, DeletesTheFirstMatchOnly) {
    json second = kSignalItem;
    second["account"] = "Other";
    const testing::BuiltMac mac(json{{"keychainItems", json::array({kSignalItem, second})}});

    auto deleted = security(mac, {"delete-generic-password", "-s", "Signal Safe Storage"});
    EXPECT_EQ(deleted.exitCode, 0);
    EXPECT_EQ(deleted.stderr, "password has been deleted.\n");
    EXPECT_THAT(deleted.stdout, ::testing::HasSubstr("\"acct\"<blob>=\"Signal Key\""));
    const auto left = security(mac, {"dump-keychain"}).stdout;
    EXPECT_THAT(left, ::testing::HasSubstr("\"acct\"<blob>=\"Other\""));
    EXPECT_THAT(left, ::testing::Not(::testing::HasSubstr("Signal Key")));

    // After the first deletion no item has the account "Signal Key" any more, so this search finds
    // nothing.
    auto missing = security(mac, {"delete-generic-password", "-a", "Signal Key"});
    EXPECT_EQ(missing.exitCode, 44);
    EXPECT_EQ(missing.stderr,
              "security: SecKeychainSearchCopyNext: The specified item could not be found in "
              "the keychain.\n");

    auto certificate = security(mac, {"delete-certificate", "-c", "Nobody"});
    EXPECT_EQ(certificate.exitCode, 1);
    // The expected message ends without a newline.
    EXPECT_EQ(certificate.stderr, "Unable to delete certificate matching \"Nobody\"");
}

// The description installs one app and adds two registrations with no bundle behind them: a "~"
// path under the Trash and a mounted disk image.
TEST(LsregisterStandin, DumpsEveryInstalledBundleAndTheStalePaths) {
    const testing::BuiltMac mac(
        json{{"apps", json::array({{{"path", "/Applications/Split Finder.app"},
                                    {"info", {{"CFBundleIdentifier", "com.split.finder"}}}}})},
             {"launchServicesRegistrations",
              json::array({{{"path", "~/.Trash/Split Finder 1.04.37 PM.app"}},
                           {{"path", "/Volumes/dmg.umNJMW/Split Finder.app"},
                            {"identifier", "com.split.finder"}}})}});
    const auto result = CommandRunner::run(mac.path(kLsregister), {"-dump"}, 10);
    ASSERT_EQ(result.exitCode, 0) << result.stderr;
    const auto out = lines(result.stdout);
    std::vector<std::string> pathLines;
    for (const auto& line : out)
        if (line.starts_with("path:")) pathLines.push_back(line);
    // The value column and the handle as in the capture of a real dump.
    ASSERT_EQ(pathLines.size(), 3u);
    // The first '/' sits in the same column as in the real capture, so the padding between "path:"
    // and its value matches.
    EXPECT_EQ(pathLines[0].find('/'),
              capture("lsregister-dump-path-lines-trash-and-dmg.txt").find('/'));
    // The registration's "~" must come out expanded to /Users/alex, and each line ends with a
    // hexadecimal handle in parentheses.
    EXPECT_THAT(
        pathLines,
        ::testing::ElementsAre(
            ::testing::MatchesRegex("path: +/Applications/Split Finder.app \\(0x[0-9a-f]+\\)"),
            ::testing::MatchesRegex(
                "path: +/Users/alex/.Trash/Split Finder 1.04.37 PM.app \\(0x[0-9a-f]+\\)"),
            ::testing::MatchesRegex(
                "path: +/Volumes/dmg.umNJMW/Split Finder.app \\(0x[0-9a-f]+\\)")));
    // The dump opens with a rule of 80 dashes.
    EXPECT_EQ(out.front(), std::string(80, '-'));
}

}  // namespace
}  // namespace tarnwick
