/*
 * Tests of the keychain trace scanner: parseKeychainDump turns the text printed by the security
 * tool into KeychainRecord values, and scanLoginKeychainTraces runs that tool on a built Mac's
 * login keychain and reports the records that name a seeded vendor. The parser tests use captured
 * tool output, text assembled by genp, hexadecimal and quoted values, and truncated, binary and
 * very large input. The scan tests describe keychain items as JSON for BuiltMac, collect each
 * reported key and OrphanItem through the callback in call order, and check paths, titles,
 * payloads and which seed claims an item.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "BuiltMac.h"
#include "core/orphans/KeychainTraces.h"
#include "core/system/CommandRunner.h"

namespace tarnwick::OrphanScanner {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::Field;

// Reads a captured tool output whole, in binary mode; if the file is missing the stream simply
// fails and the result is an empty string.
std::string capture(const std::string& name) {
    std::ifstream in(std::string(TARNWICK_TOOL_OUTPUTS_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds one "genp" item as the tool lists it: the label under attribute 0x00000007, a <NULL>
// attribute 0x00000008, then "acct" and "svce". The three values are inserted verbatim, so callers
// pass them already quoted, as <NULL>, or in hexadecimal form.
std::string genp(const std::string& labelValue, const std::string& serviceValue,
                 const std::string& accountValue) {
    return "keychain: \"/Users/a/Library/Keychains/login.keychain-db\"\nversion: 512\n"
           "class: \"genp\"\nattributes:\n    0x00000007 <blob>=" +
           labelValue + "\n    0x00000008 <blob>=<NULL>\n    \"acct\"<blob>=" + accountValue +
           "\n    \"svce\"<blob>=" + serviceValue + "\n";
}

TEST(ParseKeychainDump, ReadsTheRealCaptures) {
    EXPECT_THAT(parseKeychainDump(capture("security-dump-keychain-genp-entry.txt")),
                ElementsAre(KeychainRecord{"genp", "Signal Safe Storage", "Signal Safe Storage",
                                           "Signal Key", std::nullopt, std::nullopt, true}));
    // The block a successful delete prints, between a command line and a message.
    const std::string uuid = "016C2F32-854B-4B94-8B87-DEA1774902CB";
    // The delete capture shows an item block is still found when it sits between unrelated lines
    // of output.
    EXPECT_THAT(parseKeychainDump(capture("security-delete-generic-password-success.txt")),
                ElementsAre(KeychainRecord{"genp", "backup", uuid, uuid, std::nullopt, std::nullopt,
                                           true}));
}

TEST(ParseKeychainDump, ItemsClassesAndAbsentValues) {
    const std::string listing =
        genp("\"First\"", "<NULL>", "\"me\"") +
        "keychain: \"k\"\nclass: 0x80001000 \nattributes:\n"
        "    \"alis\"<blob>=\"Dev\"\n    \"labl\"<blob>=\"Developer ID Application: Acme\"\n"
        "keychain: \"k\"\nclass: \"inet\"\nattributes:\n    0x00000007 <blob>=<NULL>\n"
        "    \"acct\"<blob>=<NULL>\n    \"sdmn\"<blob>=\"Realm\"\n    "
        "\"srvr\"<blob>=\"api.acme.io\"\n"
        "keychain: \"k\"\nattributes:\n    0x00000007 <blob>=\"no class\"\n"
        // The last item ends with the text, without a following "keychain:" line.
        "class: \"genp\"\n    0x00000007 <blob>=\"Last\"";
    // Four "keychain:" lines open four items; the last one lists an attribute before its class
    // line and a second label after it, and the parsed record holds "Last".
    const auto records = parseKeychainDump(listing);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].label, "First");
    EXPECT_EQ(records[0].service, std::nullopt);
    // A class listed as a bare number is kept as its text, without the trailing space.
    EXPECT_EQ(records[1].classType, "0x80001000");
    EXPECT_EQ(records[1].label, "Developer ID Application: Acme");
    EXPECT_TRUE(records[1].identityExact);
    EXPECT_EQ(records[2].server, "api.acme.io");
    EXPECT_EQ(records[2].securityDomain, "Realm");
    EXPECT_EQ(records[2].account, std::nullopt);
    EXPECT_TRUE(records[2].identityExact);
    EXPECT_EQ(records[3].label, "Last");
    EXPECT_FALSE(records[3].identityExact) << "service and account were never listed";
    // Text before the first "keychain:" line is ignored, and an item with no attributes yields no
    // record.
    EXPECT_TRUE(parseKeychainDump("no items at all\nkeychain: \"x\"\n").empty());
}

// Each row gives the value as listed after "<blob>=", the label expected, and whether the record
// should be exact.
TEST(ParseKeychainDump, HexadecimalValuesAreTheBytesTheyEncode) {
    struct Case {
        std::string listed;
        std::optional<std::string> label;
        bool exact;
    };
    // When a hexadecimal form is listed its bytes are used and the quoted rendering after it is
    // ignored; bytes including NUL are kept but make the record inexact. A quoted value with
    // backslash escapes and no hexadecimal form is kept as printed, backslashes included, and
    // marked inexact. Odd-length, non-hex or trailing-junk forms and unquoted text leave the label
    // absent; an empty or empty-quoted value gives "".
    const std::vector<Case> cases = {
        {"0x41636D65C3A9  \"Acme\\303\\251\"", "Acme\xc3\xa9", true},
        {"0x0A ", "\n", true},
        {"0x615C62  \"a\\134b\"", "a\\b", true},
        {"0x22410A22  \"\"A\\012\"\"", "\"A\n\"", true},
        {"\"He said \"hi\"\"", "He said \"hi\"", true},
        {"\"\"", "", true},
        {"", "", true},
        {"0x41004200  \"A\\000B\\000\"", std::string("A\0B\0", 4), false},
        {"0x4", std::nullopt, false},
        {"0xZZ", std::nullopt, false},
        {"0x41  junk", std::nullopt, false},
        {"\"a\\134b\"", "a\\134b", false},
        {"unquoted", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto records = parseKeychainDump(genp(c.listed, "<NULL>", "<NULL>"));
        ASSERT_EQ(records.size(), 1u) << c.listed;
        EXPECT_EQ(records[0].label, c.label) << c.listed;
        EXPECT_EQ(records[0].identityExact, c.exact) << c.listed;
    }
}

// Cutting one item at every length checks every partial state, inside quotes, hex values and
// attribute names, and each must yield at most the single item begun.
TEST(ParseKeychainDump, HostileListingsEndWithoutHarm) {
    const std::string one = genp("\"Acme\"", "\"svc\"", "\"acct\"");
    // Truncated anywhere: never more records than items begun, never a crash.
    for (std::size_t cut = 0; cut < one.size(); ++cut)
        EXPECT_LE(parseKeychainDump(one.substr(0, cut)).size(), 1u);

    std::string binary;
    // 7919 is odd, so the low byte of i times 7919 runs through all 256 byte values in each block
    // of 256 steps.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7919) & 0xff);
    EXPECT_NO_THROW(parseKeychainDump(binary));
    EXPECT_NO_THROW(parseKeychainDump(std::string(1 << 20, '\0')));
    // A megabyte of quote characters after "class:" leaves a quoted value that never closes.
    EXPECT_NO_THROW(parseKeychainDump("class:" + std::string(1 << 20, '"')));

    std::string enormous;
    // 20000 copies must give exactly 20000 records, so long input is neither truncated nor merged.
    for (int i = 0; i < 20000; ++i) enormous += one;
    EXPECT_EQ(parseKeychainDump(enormous).size(), 20000u);
}

class KeychainScan : public ::testing::Test {
  protected:
    // Builds a Mac whose login keychain holds the described items, keeps the keychain path for
    // payload checks, and returns each seed key and item in callback order.
    std::vector<std::pair<std::string, OrphanItem>> scan(const json& items,
                                                         std::vector<VendorSeed> seeds) {
        const testing::BuiltMac mac(json{{"keychainItems", items}});
        keychain_ = mac.host().homePath("Library/Keychains/login.keychain-db");
        std::vector<std::pair<std::string, OrphanItem>> added;
        scanLoginKeychainTraces(mac.host(), seeds, [&](const std::string& key, OrphanItem item) {
            added.emplace_back(key, std::move(item));
        });
        return added;
    }
    std::string keychain_;
    VendorSeed acme_{"com.acme", "acme", {"sync"}, {}};
};

// Two of three items match: the label AcmeSync, and the service "Acme Cloud" by word; "Acmeify"
// continues the token with a lowercase letter and is dropped. The path joins label, service and
// account with "|" after "keychain:genp:", leaving absent parts empty, so item two is
// "keychain:genp:|Acme Cloud|".
TEST_F(KeychainScan, GenericPasswordsByLabelServiceOrAccount) {
    const auto added = scan(json::array({
                                {{"class", "genericPassword"},
                                 {"label", "AcmeSync"},
                                 {"service", "com.acme.sync.token"},
                                 {"account", "alex"}},
                                {{"class", "genericPassword"}, {"service", "Acme Cloud"}},
                                {{"class", "genericPassword"}, {"label", "Acmeify"}},
                            }),
                            {acme_});
    ASSERT_EQ(added.size(), 2u);
    const OrphanItem& first = added[0].second;
    EXPECT_EQ(added[0].first, "com.acme");
    EXPECT_EQ(first.path, "keychain:genp:AcmeSync|com.acme.sync.token|alex");
    EXPECT_EQ(first.kind, OrphanItemKind::keychainGeneric);
    // The account in parentheses, or "generic" when there is none, as the second item shows.
    EXPECT_EQ(first.matchedBy, "Login Keychain password (alex)");
    EXPECT_EQ(first.displayTitle, "Keychain: AcmeSync");
    EXPECT_EQ(first.locationLabel, "Login Keychain");
    EXPECT_EQ(first.payload, (std::map<std::string, std::string>{{"keychain", keychain_},
                                                                 {"label", "AcmeSync"},
                                                                 {"service", "com.acme.sync.token"},
                                                                 {"account", "alex"},
                                                                 {"identityExact", "true"}}));
    EXPECT_EQ(added[1].second.matchedBy, "Login Keychain password (generic)");
    EXPECT_EQ(added[1].second.path, "keychain:genp:|Acme Cloud|");
    // Without a label the title falls back to the service.
    EXPECT_EQ(added[1].second.displayTitle, "Keychain: Acme Cloud");
}

// An internet password with only a security domain still matches; its server falls back to
// "Internet Password" and it is marked inexact. The empty-labelled certificate names no vendor,
// leaving three items; internet paths join server and account after "keychain:inet:", certificates
// use the label after "keychain:cert:".
TEST_F(KeychainScan, InternetPasswordsAndCertificates) {
    const auto added =
        scan(json::array({
                 {{"class", "internetPassword"}, {"securityDomain", "Acme Realm"}},
                 {{"class", "internetPassword"}, {"server", "sync.acme.io"}, {"account", "alex"}},
                 {{"class", "certificate"}, {"label", ""}},
                 {{"class", "certificate"}, {"label", "Developer ID Application: Acme Inc"}},
             }),
             {acme_});
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0].second.displayTitle, "Keychain: Internet Password");
    EXPECT_EQ(added[0].second.payload.at("server"), "Internet Password");
    EXPECT_EQ(added[0].second.payload.at("identityExact"), "false")
        << "without a server the item cannot be named exactly";
    EXPECT_EQ(added[0].second.matchedBy, "Login Keychain internet password (Internet Password)");
    EXPECT_EQ(added[1].second.path, "keychain:inet:sync.acme.io|alex");
    EXPECT_EQ(added[1].second.matchedBy, "Login Keychain internet password (alex)");
    EXPECT_EQ(added[2].second.path, "keychain:cert:Developer ID Application: Acme Inc");
    EXPECT_EQ(added[2].second.kind, OrphanItemKind::keychainCertificate);
    EXPECT_EQ(added[2].second.displayTitle, "Certificate: Developer ID Application: Acme Inc");
}

// The service is supplied to BuiltMac only in hexadecimal, so the match and the exact flag show
// the scan works on decoded bytes rather than the quoted rendering.
TEST_F(KeychainScan, ValuesListedInHexadecimalMatchByTheirText) {
    // "Acme Sync ✓" holds non-ASCII bytes, so the tool lists it only in hexadecimal.
    const std::string label = "Acme Sync \xe2\x9c\x93";
    const auto added = scan(json::array({{{"class", "genericPassword"},
                                          {"label", label},
                                          {"service", {{"hex", "636f6d2e61636d65"}}}}}),
                            {acme_});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].second.displayTitle, "Keychain: " + label);
    EXPECT_EQ(added[0].second.payload.at("label"), label);
    EXPECT_EQ(added[0].second.payload.at("identityExact"), "true");
}

// The label "zed" alone is not reported, as a three-letter token matches nothing; "ZedSync Acme"
// matches both seeds yet is reported once, under com.zed, the first seed in the list.
TEST_F(KeychainScan, SeedsInOrderAndShortTokens) {
    const VendorSeed shortVendor{"com.zed", "zed", {"zedsync"}, {}};
    const auto added = scan(json::array({
                                {{"class", "genericPassword"}, {"label", "zed"}},
                                {{"class", "genericPassword"}, {"label", "ZedSync Acme"}},
                            }),
                            {shortVendor, acme_});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].first, "com.zed") << "the first seed that matches takes the item";
}

// Without a keychain file, or with one the tool rejects, the scan reports nothing instead of
// failing.
TEST(KeychainScanFailures, NoKeychainNoToolOrGarbageGiveNothing) {
    VendorSeed acme{"com.acme", "acme", {}, {}};
    auto count = [&](const testing::BuiltMac& mac) {
        int n = 0;
        scanLoginKeychainTraces(mac.host(), {acme}, [&](const std::string&, OrphanItem) { ++n; });
        return n;
    };
    const json item = {{"class", "genericPassword"}, {"label", "Acme"}};
    {
        const testing::BuiltMac mac(json{{"keychainItems", json::array({item})}});
        // The keychain built from the description is removed again, leaving a Mac with none.
        std::remove(mac.host().homePath("Library/Keychains/login.keychain-db").c_str());
        EXPECT_EQ(count(mac), 0);
    }
    {
        // A keychain the tool cannot read: it fails, and the scan goes on.
        const testing::BuiltMac mac(
            json{{"files", json::array({{{"path", "~/Library/Keychains/login.keychain-db"},
                                         {"base64", "AAECAwQF"}}})}});
        EXPECT_EQ(count(mac), 0);
        // Running the Mac's security tool directly confirms that the zero count came from a failed
        // dump, with exit code 1, rather than from an item the seed missed.
        const auto result = CommandRunner::run(
            mac.path("/usr/bin/security"),
            {"dump-keychain", mac.host().homePath("Library/Keychains/login.keychain-db")}, 5);
        EXPECT_EQ(result.exitCode, 1);
    }
}

}  // namespace
}  // namespace tarnwick::OrphanScanner
