#include <filesystem>
#include <fstream>

#include "ChildProcessTest.h"
#include "StandinTestSupport.h"
#include "standin/common/PlistSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tarnwick::testing {
namespace {

// One Mac with a bundle for every signature state the description can express.
class Codesign : public ::testing::Test {
  protected:
    // Builds the shared Mac once; the raw pointer stays valid until TearDownTestSuite. Valid has a
    // team, entitlements and an embedded Share.appex with a null team. Unsigned has no signature,
    // and Modified's seal is broken. Adhoc is "valid" with no team. Tiles is wrapped, with an
    // error that applies only in strict mode, and Flat uses the flat layout.
    static void SetUpTestSuite() {
        mac_ = new BuiltMac(json::parse(R"({"apps": [
          {"path": "/Applications/Valid.app", "executable": "program",
           "info": {"CFBundleIdentifier": "com.lumenworks.valid", "CFBundleExecutable": "Valid"},
           "signature": {"teamIdentifier": "LWX4K2P9QA", "entitlementsLeadingText": "Executable=/somewhere/Valid\n",
                         "entitlements": {"com.apple.security.application-groups": ["LWX4K2P9QA.group.lumen"],
                                          "com.apple.developer.networking.networkextension": ["packet-tunnel-provider"]}},
           "embedded": [{"path": "Contents/PlugIns/Share.appex", "info": {"CFBundleIdentifier": "com.lumenworks.valid.share"},
                         "signature": {"teamIdentifier": null}}]},
          {"path": "/Applications/Unsigned.app", "info": {"CFBundleIdentifier": "io.quillsoft.unsigned"}},
          {"path": "/Applications/Modified.app", "info": {"CFBundleIdentifier": "io.quillsoft.modified"},
           "signature": "modified"},
          {"path": "/Applications/Adhoc.app", "info": {"CFBundleIdentifier": "net.adhoc"}, "signature": "valid"},
          {"path": "/Applications/Tiles.app", "layout": "wrapped", "info": {"CFBundleIdentifier": "io.tiles"},
           "signature": {"teamIdentifier": "TT55TT55TT", "strictError": "unsealed contents present in the bundle root"}},
          {"path": "/Applications/Flat.app", "layout": "flat", "info": {"CFBundleIdentifier": "io.flat"},
           "signature": {"teamIdentifier": "FF11FF11FF"}}]})"));
    }
    static void TearDownTestSuite() { delete mac_; }

    // Runs the Mac's own codesign with the given arguments and collects its exit code and both
    // output streams.
    static ProgramRun codesign(const std::vector<std::string>& arguments) {
        return runProgram(*mac_ / "usr/bin/codesign", arguments);
    }
    // Builds the path of a bundle under the Mac's Applications folder without checking that it
    // exists, which the "Missing" case relies on.
    static std::string app(const std::string& name) {
        return *mac_ / ("Applications/" + name + ".app");
    }

    static BuiltMac* mac_;
};
BuiltMac* Codesign::mac_ = nullptr;

TEST_F(Codesign, VerifiesByTheSeal) {
    struct Case {
        std::string app;
        std::string mode;
        int exitCode;
        std::string reason;  // the first line of standard error
    };
    // Tiles passes without --strict and fails with it, because its strictError is reported only in
    // strict mode. Modified fails even without --strict.
    const std::vector<Case> cases = {
        {"Valid", "--strict", 0, ""},
        {"Adhoc", "--strict", 0, ""},
        {"Flat", "--strict", 0, ""},
        {"Tiles", "--no-strict", 0, ""},
        {"Tiles", "--strict", 1, ": unsealed contents present in the bundle root"},
        {"Unsigned", "--strict", 1, ": code object is not signed at all"},
        {"Modified", "--no-strict", 1, ": a sealed resource is missing or invalid"},
        {"Missing", "--strict", 1, ": No such file or directory"},
    };
    for (const auto& c : cases) {
        auto run = codesign({"--verify", c.mode, app(c.app)});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.app << " " << c.mode << ": " << run.err;
        // Only the first line of standard error is compared. With no newline, find gives npos and
        // substr takes the whole text, so an empty reason demands an empty standard error.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                  c.reason.empty() ? "" : app(c.app) + c.reason)
            << c.app;
    }
    // Strict verification of Modified also names the file added after sealing.
    EXPECT_NE(codesign({"--verify", "--strict", app("Modified")})
                  .err.find("file added: " + app("Modified") + "/Contents/Resources/patch.dat"),
              std::string::npos);
}

TEST_F(Codesign, NoticesChangesMadeAfterTheBuildAndTravelsWithTheBundle) {
    TempDir temp;
    // copy_symlinks copies links as links instead of following them. Verifying the copy at its new
    // path shows the seal does not depend on where the bundle lies.
    fs::copy(app("Valid"), temp / "Valid.app",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string moved = temp / "Valid.app";
    EXPECT_EQ(codesign({"--verify", "--strict", moved}).exitCode, 0)
        << "a moved bundle keeps its signature";

    // Appending one space changes Info.plist after signing, which must be reported as a modified
    // file under the copy's path.
    std::ofstream(moved + "/Contents/Info.plist", std::ios::app) << " ";
    auto run = codesign({"--verify", "--strict", moved});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("file modified: " + moved + "/Contents/Info.plist"), std::string::npos)
        << run.err;
}

// A folder the caller cannot read is named as such, not mistaken for missing files.
TEST_F(Codesign, NamesAnUnreadableFolderAsTheReason) {
    TARNWICK_REQUIRE(unprivilegedUserUnavailable());
    TempDir temp;
    fs::copy(app("Valid"), temp / "Valid.app",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // The copy gains a folder of mode 0000 inside Resources. The check runs as an unprivileged
    // user, because a privileged one could read the folder regardless of its mode. The run must
    // exit 1, say "Permission denied" and never "file missing".
    const std::string locked = temp.makeDir("Valid.app/Contents/Resources/locked", 0000);
    const std::string bundle = temp / "Valid.app";
    const std::string tool = *mac_ / "usr/bin/codesign";
    auto outcome = runAsUnprivilegedUser([&]() -> std::string {
        auto run = runProgram(tool, {"--verify", "--strict", bundle});
        if (run.exitCode != 1) return "exit " + std::to_string(run.exitCode) + ": " + run.err;
        if (run.err.find("Permission denied") == std::string::npos ||
            run.err.find("file missing") != std::string::npos)
            return "unexpected reason: " + run.err;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

TEST_F(Codesign, DisplaysIdentityAndTeam) {
    struct Case {
        std::string path;
        std::string teamLine;  // empty: no TeamIdentifier line at all
    };
    // Valid shows its team, and Adhoc, signed without one, prints "not set". Share.appex, whose
    // team is null, prints no TeamIdentifier line at all.
    const std::vector<Case> cases = {
        {app("Valid"), "TeamIdentifier=LWX4K2P9QA"},
        {app("Adhoc"), "TeamIdentifier=not set"},
        {app("Valid") + "/Contents/PlugIns/Share.appex", ""},
        {app("Tiles"), "TeamIdentifier=TT55TT55TT"},
    };
    for (const auto& c : cases) {
        auto run = codesign({"-dv", "--verbose=4", c.path});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Display output goes only to standard error; standard output must stay empty.
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(run.err.find("TeamIdentifier=") == std::string::npos, c.teamLine.empty())
            << run.err;
        if (!c.teamLine.empty()) {
            EXPECT_NE(run.err.find("\n" + c.teamLine + "\n"), std::string::npos) << run.err;
        }
    }
    auto valid = codesign({"-dv", "--verbose=4", app("Valid")});
    // rfind at position 0 checks that standard error starts with the Executable line. That line
    // uses the canonical bundle path, even though the entitlements leading text names another
    // path.
    EXPECT_EQ(
        valid.err.rfind(
            "Executable=" + fs::canonical(app("Valid")).string() + "/Contents/MacOS/Valid\n", 0),
        0u);
    // "Info.plist entries=2" matches the two keys in Valid's info dictionary.
    for (const char* line :
         {"\nIdentifier=com.lumenworks.valid\n", "\nFormat=app bundle with Mach-O thin (arm64)\n",
          "\nAuthority=Developer ID Application: Valid (LWX4K2P9QA)\n", "\nInfo.plist entries=2\n"})
        EXPECT_NE(valid.err.find(line), std::string::npos) << line << " in " << valid.err;

    auto unsigned_ = codesign({"-dv", "--verbose=4", app("Unsigned")});
    EXPECT_EQ(unsigned_.exitCode, 1);
    EXPECT_EQ(unsigned_.err, app("Unsigned") + ": code object is not signed at all\n");
}

TEST_F(Codesign, PrintsEntitlementsAfterTheirLeadingText) {
    // "-" sends entitlements to standard output. The leading text comes first, exactly as
    // described, followed by the XML property list, which is parsed from the remainder.
    auto run = codesign({"-d", "--entitlements", "-", "--xml", app("Valid")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string leading = "Executable=/somewhere/Valid\n";
    ASSERT_EQ(run.out.rfind(leading, 0), 0u) << run.out;
    auto plist = standin::parsePlist(std::string_view(run.out).substr(leading.size()));
    ASSERT_TRUE(plist) << run.out;
    plist_t groups = plist_dict_get_item(plist.get(), "com.apple.security.application-groups");
    ASSERT_EQ(plist_array_get_size(groups), 1u);
    EXPECT_EQ(standin::plistString(plist_array_get_item(groups, 0)), "LWX4K2P9QA.group.lumen");
    EXPECT_NE(plist_dict_get_item(plist.get(), "com.apple.developer.networking.networkextension"),
              nullptr);

    // A signed bundle without entitlements prints nothing and succeeds; an unsigned one prints
    // nothing and fails.
    auto none = codesign({"-d", "--entitlements", "-", "--xml", app("Adhoc")});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
    auto unsigned_ = codesign({"-d", "--entitlements", "-", "--xml", app("Unsigned")});
    EXPECT_EQ(unsigned_.exitCode, 1);
    EXPECT_EQ(unsigned_.out, "");
}

TEST_F(Codesign, TakesEverythingAfterDoubleDashAsAPath) {
    EXPECT_EQ(codesign({"--verify", "--strict", "--", app("Valid")}).exitCode, 0);
    // After "--" even "--verify" is taken as a path, so displaying it fails with that path as the
    // message prefix.
    auto run = codesign({"-d", "--", "--verify"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "--verify: No such file or directory\n");
}

TEST_F(Codesign, RejectsUnknownOptionsAndMissingOperands) {
    // Usage errors must exit 2 with a message starting "codesign: ". The cases are an unknown long
    // option, an unknown combined flag, an operation with no path, a path with no operation, and a
    // file given as the entitlements destination.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--frobnicate", app("Valid")},
          {"-dx", app("Valid")},
          {"--verify"},
          {app("Valid")},
          {"-d", "--entitlements", "/tmp/out.plist", app("Valid")}}) {
        auto run = codesign(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.front();
        EXPECT_EQ(run.err.rfind("codesign: ", 0), 0u) << run.err;
    }
}

}  // namespace
}  // namespace tarnwick::testing
