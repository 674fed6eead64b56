// What a person sees when a simulated Mac has been altered to attack the
// terminal or to hide what could not be read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "CliRun.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds one app entry for a BuiltMac description: a path plus an info dictionary holding only the
// bundle ID. json::update then merges extra over it key by key at the top level, so an "info" key
// in extra replaces the whole default dictionary rather than adding to it.
json appAt(const std::string& path, const std::string& bundleID, json extra = json::object()) {
    json app = {{"path", path}, {"info", {{"CFBundleIdentifier", bundleID}}}};
    app.update(extra);
    return app;
}

TEST(CliHostile, AManifestThatIsNoFileIsOneUsageLine) {
    // Each case pairs a label used in failure messages with a function that puts a non-file at the
    // manifest path. An ASSERT_EQ inside a lambda only returns from that lambda, not from the
    // test.
    const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
        {"named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"folder", [](const std::string& p) { fs::create_directory(p); }},
    };
    for (const auto& [name, make] : cases) {
        // Each case gets a fresh, empty Mac, so a pipe or folder left by one case cannot affect
        // the next.
        BuiltMac mac(json::object());
        const std::string manifest = mac.root() + "/.host.json";
        // Whatever is at the manifest path is removed first. mkfifo fails with EEXIST on a path
        // that already exists.
        fs::remove(manifest);
        make(manifest);
        // Listing apps is enough to reach the manifest check. The expected result is usage-style:
        // exit 2, a single line on standard error naming the path, and nothing on standard output.
        const CliRun run = runCli({"--root", mac.root(), "apps"});
        EXPECT_EQ(run.exitCode, 2) << name << ": " << run.err;
        EXPECT_TRUE(isOneLine(run.err)) << name << ": " << run.err;
        EXPECT_NE(run.err.find(manifest + " is not a regular file"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << name;
    }
}

TEST(CliHostile, BytesThatAreNotUtf8NeverReachTheTerminalRaw) {
    BuiltMac mac(
        json{{"apps", json::array({appAt("/Applications/Plain.app", "com.example.csi")})}});
    // 0x9B alone is the 8-bit control sequence introducer: "\x9B" "2J" clears a screen.
    const std::string hostile = mac.path(
        "/Applications/Evil\x9B"
        "2J\xC3.app");
    // The bundle is built under a plain name and then renamed on disk, so only the file system
    // carries the bad bytes. The literal above is split after \x9B because a hex escape consumes
    // every hex digit that follows it, and "\x9B2J" would otherwise swallow the 2. \xC3 opens a
    // two-byte UTF-8 sequence that '.' cannot continue, so it is malformed as well.
    fs::rename(mac.path("/Applications/Plain.app"), hostile);

    const CliRun apps = runCli({"--root", mac.root(), "apps"});
    ASSERT_EQ(apps.exitCode, 0) << apps.err;
    // Passing the on-disk path as the argument makes the hostile bytes reach inspect through its
    // arguments, not only through a directory listing.
    const CliRun inspect = runCli({"--root", mac.root(), "inspect", hostile});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.err;
    for (const CliRun* run : {&apps, &inspect}) {
        // Each byte that is not valid UTF-8 must appear as a backslash, x and two uppercase hex
        // digits, while the valid "2J" around it stays literal.
        EXPECT_NE(run->out.find("Evil\\x9B2J\\xC3"), std::string::npos) << run->out;
        EXPECT_EQ(run->out.find('\x9B'), std::string::npos);
        EXPECT_EQ(run->out.find("\xC3."), std::string::npos);
    }
    // Well-formed text is left alone.
    EXPECT_NE(inspect.out.find("com.example.csi"), std::string::npos);
}

// Files added after the simulated signing make the signature note run to at least one line per
// added file. The text report must show only its start, ending with a remark on how many lines are
// left out.
TEST(CliHostile, ALongSignatureNoteShowsItsStartAndHowMuchMore) {
    BuiltMac mac(json{{"apps", json::array({appAt("/Applications/Grown.app", "com.example.grown",
                                                  {{"signature", "valid"}})})}});
    constexpr int kAdded = 2000;
    const std::string resources = mac.path("/Applications/Grown.app/Contents/Resources");
    fs::create_directories(resources);
    for (int i = 0; i < kAdded; ++i)
        std::ofstream(resources + "/added-" + std::to_string(i) + ".txt") << i;

    const CliRun run = runCli({"--root", mac.root(), "inspect", "/Applications/Grown.app"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto signature = run.out.find("  Signature");
    const auto team = run.out.find("  Team");
    ASSERT_NE(signature, std::string::npos);
    ASSERT_NE(team, std::string::npos);
    // The note is the text from the Signature row up to the Team row, which comes after it in the
    // report.
    const std::string note = run.out.substr(signature, team - signature);
    // At most 22 newlines, counting the Signature row itself and the "more lines" remark. With
    // 2000 added files, far more lines are left out.
    EXPECT_LE(std::count(note.begin(), note.end(), '\n'), 22) << note;
    EXPECT_NE(note.find("more lines"), std::string::npos) << note;
    // Paths in the shown lines are the Mac's own.
    EXPECT_EQ(note.find(mac.root()), std::string::npos) << note;

    // The record keeps the whole message.
    const CliRun json =
        runCli({"--root", mac.root(), "inspect", "/Applications/Grown.app", "--json"});
    // The JSON record carries the untrimmed note, so it has at least kAdded line breaks.
    const std::string whole = json.json()["signatureNote"];
    EXPECT_GE(std::count(whole.begin(), whole.end(), '\n'), kAdded);
}

TEST(CliHostile, AnApplicationFolderThatCannotBeReadIsNamed) {
    TARNWICK_REQUIRE(unprivilegedUserUnavailable());
    BuiltMac mac(
        json{{"apps", json::array({appAt("/Applications/Hidden.app", "com.example.hidden"),
                                   appAt("~/Applications/Mine.app", "com.example.mine")})}});
    // Mode 0700 removes all access for anyone but the owner, so the unprivileged user is refused
    // when it lists /Applications.
    ASSERT_EQ(::chmod(mac.path("/Applications").c_str(), 0700), 0);
    const std::string root = mac.root();
    // root is captured by value for the run as the other user. The lambda returns an empty string
    // when every check holds and otherwise describes the first one that failed; the test prints
    // that through outcome.message.
    const ChildOutcome outcome = runAsUnprivilegedUser([root]() -> std::string {
        const CliRun run = runCli({"--root", root, "apps"});
        if (run.exitCode != 0) return "exit " + std::to_string(run.exitCode) + ": " + run.err;
        // The unreadable folder must be named on one line of standard error, without failing the
        // command.
        if (run.err.find("cannot read /Applications: ") == std::string::npos || !isOneLine(run.err))
            return "standard error: " + run.err;
        // Apps in the home Applications folder are still listed even though /Applications could
        // not be read.
        if (run.out.find("com.example.mine") == std::string::npos) return "output: " + run.out;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

// A bundle the user may not look into, or whose Info.plist they may not read,
// is named on standard error; the readable ones are listed.
TEST(CliHostile, AnApplicationThatCannotBeReadIsNamedNotLeftOutSilently) {
    TARNWICK_REQUIRE(unprivilegedUserUnavailable());
    BuiltMac mac(
        json{{"apps", json::array({appAt("/Applications/Closed.app", "com.example.closed"),
                                   appAt("/Applications/Sealed.app", "com.example.sealed"),
                                   appAt("/Applications/Open.app", "com.example.open")})}});
    // Closed.app cannot be entered by other users, so nothing inside it can be read.
    ASSERT_EQ(::chmod(mac.path("/Applications/Closed.app").c_str(), 0700), 0);
    // Sealed.app can be entered, but mode 0 makes its Info.plist unreadable, which exercises the
    // second way a bundle can fail.
    ASSERT_EQ(::chmod(mac.path("/Applications/Sealed.app/Contents/Info.plist").c_str(), 0), 0);
    const std::string root = mac.root();
    const ChildOutcome outcome = runAsUnprivilegedUser([root]() -> std::string {
        const CliRun run = runCli({"--root", root, "apps"});
        if (run.exitCode != 0) return "exit " + std::to_string(run.exitCode) + ": " + run.err;
        // Each bundle path must be followed by " (", where the cause starts.
        for (const char* bundle : {"/Applications/Closed.app (", "/Applications/Sealed.app ("})
            if (run.err.find(std::string("apps: cannot read ") + bundle) == std::string::npos)
                return std::string("not named: ") + bundle + "\n" + run.err;
        // Exactly two lines, one per unreadable bundle, and the Permission denied cause is
        // followed by "; not listed".
        if (std::count(run.err.begin(), run.err.end(), '\n') != 2 ||
            run.err.find("Permission denied); not listed\n") == std::string::npos)
            return "standard error: " + run.err;
        if (run.out.find("com.example.open") == std::string::npos) return "output: " + run.out;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

// A line break in a value must not start a line of its own: here it would
// print a line that claims a move that never happened.
TEST(CliHostile, ALineBreakInAValueCannotForgeAnOutputLine) {
    // forged starts with a newline. Printed raw, it would begin a line that looks like a
    // successful Move to Trash row in a command's output.
    const std::string forged = "\n  ok      Move to Trash  FORGED";
    // The forged text goes into the bundle ID, the bundle name, a cache folder named after the
    // app's ID, and a leftover cache of a vendor with no installed app.
    BuiltMac mac(
        json{{"apps", json::array({appAt("/Applications/Evil.app", "com.evil.app" + forged,
                                         {{"info",
                                           {{"CFBundleIdentifier", "com.evil.app" + forged},
                                            {"CFBundleName", "Evil" + forged}}}})})},
             {"files",
              {{{"path", "~/Library/Caches/com.evil.app" + forged + "/c"}, {"content", "x"}},
               {{"path", "~/Library/Caches/com.gonevendor.tool" + forged}, {"content", "x"}},
               {{"path", "~/Library/Logs/com.gonevendor.tool.log"}, {"content", "x"}}}}});
    // apps, inspect, plan and the dry-run uninstall meet the Evil app's values; scan and clean
    // meet the leftover com.gonevendor cache.
    const std::vector<std::vector<std::string>> commands{
        {"apps"},
        {"inspect", "/Applications/Evil.app"},
        {"plan", "/Applications/Evil.app"},
        {"uninstall", "/Applications/Evil.app", "--dry-run"},
        {"scan"},
        {"clean", "com.gonevendor", "--dry-run"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        std::vector<std::string> arguments{"--root", mac.root()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const CliRun run = runCli(arguments);
        // The newline must appear as the four characters \x0A, which keeps the forged text on the
        // line of the value that holds it.
        EXPECT_NE(run.out.find("\\x0A  ok      Move to Trash  FORGED"), std::string::npos)
            << run.out << run.err;
        // Neither output stream may contain the raw newline followed by the forged row.
        EXPECT_EQ(run.out.find(forged), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(forged), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace tarnwick::testing
