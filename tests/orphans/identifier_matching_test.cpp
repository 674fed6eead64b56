/*
 * Tests pin down the identifier helpers the orphan scanner builds on: pulling a reverse-DNS
 * identifier out of a file name, recognising third-party WebKit compound names and team
 * identifiers, matching a vendor token at a word boundary, collapsing identifiers to group keys,
 * and searching the head of a log file for a vendor mention. The table tests loop over cases and
 * stream the input into each failure message, so a failing row names itself. The LogHeader fixture
 * writes files into a per-test temporary directory and checks fileHeaderReferencesVendor against
 * one fixed VendorSeed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "ChildProcessTest.h"
#include "TempDir.h"
#include "core/orphans/IdentifierMatching.h"

namespace tarnwick::OrphanScanner {
namespace {

// One row for extractReverseDNSID: strip chooses whether a leading team identifier or "group."
// prefix is removed first, and expected is nullopt when the name must yield no identifier.
struct ExtractCase {
    std::string name;
    bool strip;
    std::optional<std::string> expected;
};

TEST(ExtractReverseDNSID, ReadsIdentifiersFromNames) {
    const std::string uuid = "0F8C3A1E-2B4D-4E6F-8A9B-1C2D3E4F5A6B";
    // Rows trace the rules: ".plist" and other trailing suffixes are dropped, but "com.acme" alone
    // is too short; a trailing UUID is dropped from com.acme.widget but kept when dropping it
    // would leave two components; case is kept as written; a lowercase prefix is no team
    // identifier, so stripping finds nothing, and without strip a prefixed name gives nothing.
    const std::vector<ExtractCase> cases = {
        {"com.acme.widget.plist", false, "com.acme.widget"},
        {"com.acme.plist", false, std::nullopt},
        {"widget.plist", false, std::nullopt},
        {"com.acme.widget." + uuid, false, "com.acme.widget"},
        {"com.acme." + uuid, false, "com.acme." + uuid},
        {"com.acme.widget.0123456789abcdef0123456789ABCDEF", false, "com.acme.widget"},
        {"com.acme.widget.plist.lockfile", false, "com.acme.widget"},
        {"com.acme.widget.savedState", false, "com.acme.widget"},
        {"com.acme.widget.LSSharedFileList.plist", false, "com.acme.widget"},
        {"COM.Acme.Widget", false, "COM.Acme.Widget"},
        {"ABCDE12345.com.acme.shared", true, "com.acme.shared"},
        {"group.com.acme.shared", true, "com.acme.shared"},
        {"abcde12345.com.acme.shared", true, std::nullopt},
        {"ABCDE12345.com.acme.shared", false, std::nullopt},
        {"group.com.acme.shared", false, std::nullopt},
        {"", false, std::nullopt},
        {"....", false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractReverseDNSID(c.name, c.strip), c.expected) << c.name;
}

// Only an exactly cased "com.apple.WebKit." name with a "+" followed by a non-Apple identifier
// yields the part after the plus; Safari's identifier, "Apple.Thing.x", a lowercase "webkit" and a
// name without a plus all give nothing.
TEST(ExtractWebKitCompoundBundleID, OnlyThirdPartyApplications) {
    EXPECT_EQ(extractWebKitCompoundBundleID("com.apple.WebKit.Networking+com.acme.browser"),
              "com.acme.browser");
    EXPECT_EQ(extractWebKitCompoundBundleID("com.apple.WebKit.WebContent+com.apple.Safari"),
              std::nullopt);
    EXPECT_EQ(extractWebKitCompoundBundleID("com.apple.WebKit.GPU+Apple.Thing.x"), std::nullopt);
    EXPECT_EQ(extractWebKitCompoundBundleID("com.apple.webkit.Networking+com.acme.browser"),
              std::nullopt);
    EXPECT_EQ(extractWebKitCompoundBundleID("com.apple.WebKit.Networking"), std::nullopt);
}

// A team identifier must be exactly ten characters, each an uppercase letter or a digit: lowercase
// letters, nine characters or a hyphen each fail.
TEST(TeamIdentifiers, TenDigitsOrCapitals) {
    EXPECT_TRUE(isAppleTeamID("ABCDE12345"));
    EXPECT_FALSE(isAppleTeamID("abcde12345"));
    EXPECT_FALSE(isAppleTeamID("ABCDE1234"));
    EXPECT_FALSE(isAppleTeamID("ABCDE-2345"));
}

// The token matches case-insensitively, non-ASCII letters included, but only where the name ends
// after it or a new word starts: a separator, or a capital letter as in "AcmeSync". A lowercase
// letter or digit after it fails, and the "acm" rows show a three-character token matching
// nothing, not even an equal name.
TEST(TokenMatching, PrefixAtAWordBoundary) {
    struct Case {
        std::string name;
        std::string token;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"AcmeSync", "acme", true},     {"acme-sync", "acme", true},  {"acme_sync", "acme", true},
        {"acme.sync", "acme", true},    {"acme sync", "acme", true},  {"ACME", "acme", true},
        {"acmesync", "acme", false},    {"acme2", "acme", false},     {"Acmeify", "acme", false},
        {"acm", "acm", false},          {"ac", "acme", false},        {"Acme", "ACME", true},
        {"ÉclairSync", "éclair", true}, {"Éclairs", "éclair", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesTokenPrefix(c.name, c.token), c.expected) << c.name << " / " << c.token;

    // The same boundary rule is applied word by word in longer text, so the token is found inside
    // a reverse-DNS name or after a parenthesis; empty text matches nothing.
    EXPECT_TRUE(matchesWordOrPrefix("Acme Sync Helper", "acme"));
    EXPECT_TRUE(matchesWordOrPrefix("AcmeUpdater", "acme"));
    EXPECT_TRUE(matchesWordOrPrefix("com.acme.sync.token", "acme"));
    EXPECT_FALSE(matchesWordOrPrefix("Acmeify", "acme"));
    EXPECT_FALSE(matchesWordOrPrefix("the acm tool", "acm"));
    EXPECT_TRUE(matchesWordOrPrefix("(Acme)", "ACME"));
    EXPECT_FALSE(matchesWordOrPrefix("", "acme"));
}

// A trailing "helper" or "Agent" component is dropped whatever its case, while "sync.engine"
// collapses to "com.acme.engine" with the original letter case kept; friendlyName gives the last
// component, or the whole text when there is no usable component.
TEST(GroupKeys, CanonicalKeysAndFriendlyNames) {
    EXPECT_EQ(canonicalGroupKey("com.acme.sync.helper"), "com.acme.sync");
    EXPECT_EQ(canonicalGroupKey("com.acme.sync.Agent"), "com.acme.sync");
    EXPECT_EQ(canonicalGroupKey("com.acme.sync.engine"), "com.acme.engine");
    EXPECT_EQ(canonicalGroupKey("com.acme.sync"), "com.acme.sync");
    EXPECT_EQ(canonicalGroupKey("Com.Acme.Sync.Engine"), "Com.Acme.Engine");
    EXPECT_EQ(friendlyName("com.acme.sync"), "sync");
    EXPECT_EQ(friendlyName("acme"), "acme");
    EXPECT_EQ(friendlyName("..."), "...");
}

class LogHeader : public ::testing::Test {
  protected:
    // Writes the bytes verbatim in binary mode, so NUL and non-UTF-8 bytes reach the file
    // unchanged, and returns the path for the call under test.
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    testing::TempDir dir_;
    // The strings "com.acme", "acme" and "syncer" in this seed are the ones that a.log to c.log
    // match regardless of case.
    VendorSeed seed_{"com.acme", "acme", {"syncer"}, {"sync"}};
};

TEST_F(LogHeader, MentionsOfTheVendorInTheFirstBytes) {
    // An empty third argument leaves only the seed's own strings to search for.
    EXPECT_TRUE(fileHeaderReferencesVendor(write("a.log", "boot com.acme.x\n"), seed_, {}));
    EXPECT_TRUE(fileHeaderReferencesVendor(write("b.log", "The ACME engine\n"), seed_, {}));
    EXPECT_TRUE(fileHeaderReferencesVendor(write("c.log", "SYNCER up\n"), seed_, {}));
    EXPECT_FALSE(fileHeaderReferencesVendor(write("d.log", "nothing here\n"), seed_, {}));
    // Component tests are case-sensitive on the text as written.
    EXPECT_TRUE(fileHeaderReferencesVendor(write("e.log", "Starting SYNC service"), seed_, "sync"));
    // The uppercase component directly followed by a capital letter still counts as a mention.
    EXPECT_TRUE(fileHeaderReferencesVendor(write("f.log", "SYNCApp 1.0"), seed_, "sync"));
    EXPECT_TRUE(fileHeaderReferencesVendor(write("g.log", "SYNC Integration"), seed_, "sync"));
    EXPECT_FALSE(
        fileHeaderReferencesVendor(write("h.log", "starting sync service"), seed_, "sync"));
    // Not UTF-8, but ISO Latin-1: still searched.
    EXPECT_TRUE(fileHeaderReferencesVendor(write("i.log", "caf\xe9 acme\n"), seed_, {}));
}

// Only the first 4096 bytes are searched: "acme" starting at offset 4096 is missed, while starting
// at 4092 it fills bytes 4092 to 4095 and is found.
TEST_F(LogHeader, ReadsOnlyTheFirst4096BytesOfRegularFiles) {
    EXPECT_FALSE(
        fileHeaderReferencesVendor(write("big.log", std::string(4096, 'x') + "acme"), seed_, {}));
    EXPECT_TRUE(
        fileHeaderReferencesVendor(write("edge.log", std::string(4092, 'x') + "acme"), seed_, {}));
    EXPECT_FALSE(fileHeaderReferencesVendor(write("empty.log", ""), seed_, {}));
    // Bytes that hold no vendor text give false, as does an empty file.
    EXPECT_FALSE(
        fileHeaderReferencesVendor(write("binary.log", std::string("\0\xff\x01", 3)), seed_, {}));
    // A missing path and a directory both give false rather than an error.
    EXPECT_FALSE(fileHeaderReferencesVendor(dir_ / "missing.log", seed_, {}));
    EXPECT_FALSE(fileHeaderReferencesVendor(dir_.makeDir("folder.log"), seed_, {}));

    // A FIFO would block a reader that waits for a writer; it is never read.
    const std::string fifo = dir_ / "pipe.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_FALSE(fileHeaderReferencesVendor(fifo, seed_, {}));
    // /dev/zero is not a regular file, so it is rejected like the FIFO instead of being read
    // endlessly.
    EXPECT_FALSE(fileHeaderReferencesVendor("/dev/zero", seed_, {}));
}

// The file is made readable by its owner only and checked from a child process running as another
// user; the lambda returns a message only if the call reported a match, which would mean it had
// read the file.
TEST_F(LogHeader, UnreadableFilesAreNotReferences) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    const std::string path = write("locked.log", "acme");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        VendorSeed seed{"com.acme", "acme", {}, {}};
        return fileHeaderReferencesVendor(path, seed, {}) ? "read a file it may not read" : "";
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

}  // namespace
}  // namespace tarnwick::OrphanScanner
