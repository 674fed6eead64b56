#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <variant>

#include "ChildProcessTest.h"
#include "StandinTestSupport.h"
#include "platform/Host.h"
#include "standin/common/PlistSupport.h"
#include "standin/common/StandinToolPaths.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tarnwick::testing {
namespace {

using standin::buildSimulatedMac;

// Lists every path below folder recursively and sorts the list, so two listings compare equal
// whenever the tree holds the same entries, whatever order the directory iterator yields them in.
std::vector<std::string> listTree(const std::string& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(entry.path().string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// One faulty description. name labels the test instance and description is JSON text. location is
// the JSON Pointer the error must report exactly, and message is a fragment that must appear
// somewhere in the error text.
struct DescriptionErrorCase {
    const char* name;
    const char* description;
    const char* location;
    const char* message;
};
// Test listings show the case's name rather than its bytes.
void PrintTo(const DescriptionErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class DescriptionErrors : public ::testing::TestWithParam<DescriptionErrorCase> {};

// The target is a folder that does not yet exist inside a fresh temporary directory, so its
// absence after the failed build shows that nothing was created.
TEST_P(DescriptionErrors, AreReportedAtTheirLocationAndBuildNothing) {
    const auto& param = GetParam();
    TempDir temp;
    const std::string target = temp / "mac";
    auto error = buildSimulatedMac(json::parse(param.description), target);
    ASSERT_TRUE(error.has_value());
    // The location must match exactly, but the message only has to contain the fragment, so
    // wording around it may vary.
    EXPECT_EQ(error->location, param.location);
    EXPECT_NE(error->message.find(param.message), std::string::npos) << error->message;
    EXPECT_FALSE(fs::exists(target)) << "a faulty description must change nothing";
}

// The lambda at the end turns each case's name into the instance suffix. Locations use JSON
// Pointer escaping, so the key "a/b" is reported as "a~1b". Duplicates are found after normalising
// paths: "/Applications/./A.app/" counts as "/Applications/A.app". It is reported at the second
// entry, and the message points back to the first.
INSTANTIATE_TEST_SUITE_P(
    Builder, DescriptionErrors,
    ::testing::Values(
        DescriptionErrorCase{"UnknownTopLevelKey", R"({"colour": 1})", "/colour",
                             "unknown key \"colour\""},
        DescriptionErrorCase{"UnknownBundleKey",
                             R"({"apps": [{"path": "/Applications/A.app", "bogus": 1}]})",
                             "/apps/0/bogus", "unknown key \"bogus\""},
        DescriptionErrorCase{"PathWithDotDot",
                             R"({"apps": [{"path": "/Applications/../../x.app"}]})", "/apps/0/path",
                             "contains \"..\""},
        DescriptionErrorCase{"RelativeMacPath", R"({"files": [{"path": "Library/x"}]})",
                             "/files/0/path", "must be absolute"},
        DescriptionErrorCase{
            "EmbeddedPathOutsideBundle",
            R"({"apps": [{"path": "/Applications/A.app", "embedded": [{"path": "../B.app"}]}]})",
            "/apps/0/embedded/0/path", "contains \"..\""},
        DescriptionErrorCase{
            "AbsoluteEmbeddedPath",
            R"({"apps": [{"path": "/Applications/A.app", "embedded": [{"path": "/B.app"}]}]})",
            "/apps/0/embedded/0/path", "relative to the bundle"},
        DescriptionErrorCase{
            "NullPlistValue",
            R"({"apps": [{"path": "/Applications/A.app", "info": {"a/b": null}}]})",
            "/apps/0/info/a~1b", "no property-list value"},
        DescriptionErrorCase{
            "UnknownPlistTag",
            R"({"propertyLists": [{"path": "/Library/Preferences/x.plist", "value": {"k": [{"$uuid": "1"}]}}]})",
            "/propertyLists/0/value/k/0/$uuid", "unknown value tag"},
        DescriptionErrorCase{
            "MalformedDate",
            R"({"propertyLists": [{"path": "~/x.plist", "value": {"$date": "yesterday"}}]})",
            "/propertyLists/0/value/$date", "UTC date"},
        DescriptionErrorCase{"WrongTypeForApps", R"({"apps": {}})", "/apps", "must be an array"},
        DescriptionErrorCase{"UnknownLayout",
                             R"({"apps": [{"path": "/Applications/A.app", "layout": "ios"}]})",
                             "/apps/0/layout", "must be one of"},
        DescriptionErrorCase{"TwoFileSources",
                             R"({"files": [{"path": "/x", "content": "a", "size": 3}]})",
                             "/files/0", "only one of"},
        DescriptionErrorCase{
            "EscapingLinkTarget",
            R"({"symlinks": [{"path": "/usr/local/bin/x", "target": "/Applications/../../../etc"}]})",
            "/symlinks/0/target", "contains \"..\""},
        DescriptionErrorCase{"UserNameWithSlash", R"({"user": "../evil"})", "/user",
                             "short user name"},
        DescriptionErrorCase{
            "EntitlementsNotADictionary",
            R"({"apps": [{"path": "/Applications/A.app", "signature": {"entitlements": [1]}}]})",
            "/apps/0/signature/entitlements", "must be an object"},
        DescriptionErrorCase{
            "SameAppTwice",
            R"({"apps": [{"path": "/Applications/A.app"}, {"path": "/Applications/./A.app/"}]})",
            "/apps/1/path", "\"/Applications/A.app\" is already described at /apps/0"},
        DescriptionErrorCase{
            "SameEmbeddedBundleTwice",
            R"({"apps": [{"path": "/Applications/A.app", "embedded": [{"path": "Contents/PlugIns/E.appex"},
                {"path": "Contents/PlugIns/E.appex", "info": {"CFBundleIdentifier": "e"}}]}]})",
            "/apps/0/embedded/1/path", "already described at /apps/0/embedded/0"},
        DescriptionErrorCase{"IconWithoutIconFile",
                             R"({"apps": [{"path": "/Applications/A.app", "icon": true}]})",
                             "/apps/0/icon", "CFBundleIconFile"},
        DescriptionErrorCase{
            "IconWithABadColour",
            R"({"apps": [{"path": "/Applications/A.app", "icon": "red", "info": {"CFBundleIconFile": "A"}}]})",
            "/apps/0/icon", "#RRGGBB"},
        DescriptionErrorCase{
            "IconInAFlatBundle",
            R"({"apps": [{"path": "/Applications/A.app", "layout": "flat", "icon": true,
                "info": {"CFBundleIconFile": "A"}}]})",
            "/apps/0/icon", "only to the \"mac\" layout"}),
    [](const auto& info) { return std::string(info.param.name); });

// Links made during the build (or by the description) must never carry a write
// outside the simulated Mac; the sibling folder stays exactly as it was.
TEST(Builder, NeverWritesThroughLinksOutOfTheTarget) {
    // Each attempt tries to route a write into the sibling "outside" folder. The first goes
    // through a bundle link put in place of Contents/Resources. The second goes through a link
    // under which an embedded bundle would be created. The third goes through a Mac-level link
    // marked verbatim.
    const std::vector<json> attempts = {
        json::parse(R"({"apps": [{"path": "/Applications/A.app",
                        "symlinks": [{"path": "Contents/Resources", "target": "../../../../outside"}]}],
                        "files": [{"path": "/Applications/A.app/Contents/Resources/evil.txt", "content": "x"}]})"),
        json::parse(R"({"apps": [{"path": "/Applications/A.app",
                        "symlinks": [{"path": "Contents/PlugIns", "target": "../../../../outside"}],
                        "embedded": [{"path": "Contents/PlugIns/E.appex", "info": {"CFBundleIdentifier": "e"}}]}]})"),
        json::parse(R"({"files": [{"path": "/usr/local/bin/link/evil.txt", "content": "x"}],
                        "symlinks": [{"path": "/usr/local/bin/link", "target": "/tmp/../outside", "verbatim": true}]})"),
    };
    // A fresh temporary directory per attempt keeps a leftover from one attempt from hiding the
    // effect of another.
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        TempDir temp;
        temp.writeFile("outside/keep.txt", "untouched");
        const auto before = listTree(temp / "outside");
        auto error = buildSimulatedMac(attempts[i], temp / "mac");
        // Only the first two attempts must fail and name a symbolic link. The third may build or
        // fail, but in every case the listing and the content of outside must match what was there
        // before.
        if (i < 2) {
            ASSERT_TRUE(error.has_value()) << "attempt " << i;
            EXPECT_NE(error->message.find("symbolic link"), std::string::npos) << error->message;
        }
        EXPECT_EQ(listTree(temp / "outside"), before) << "attempt " << i;
        EXPECT_EQ(readFileText(temp / "outside/keep.txt"), "untouched");
    }
}

TEST(Builder, RefusesFoldersThatAreNotSimulatedMacs) {
    TempDir temp;
    temp.writeFile("busy/notes.txt", "mine");
    // An empty description is enough: a non-empty folder that is not a simulated Mac is refused
    // with "not empty", and its one file stays.
    auto error = buildSimulatedMac(json::object(), temp / "busy");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->message.find("not empty"), std::string::npos) << error->message;
    EXPECT_EQ(listTree(temp / "busy"), std::vector<std::string>{temp / "busy/notes.txt"});

    // The link is made before its destination exists. The build aimed at the link must refuse
    // because the target is a symbolic link, and it must leave the folder behind the link empty.
    temp.makeSymlink("alias", temp / "elsewhere");
    temp.makeDir("elsewhere");
    error = buildSimulatedMac(json::object(), temp / "alias");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->message.find("symbolic link"), std::string::npos) << error->message;
    EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));
}

TEST(Builder, RebuildReplacesTheEarlierMac) {
    // The first Mac holds a folder of mode 0500 with a file in it, so removing the old tree means
    // clearing a directory its owner cannot write into.
    BuiltMac mac(json::parse(R"({"apps": [{"path": "/Applications/Old.app"}],
                                 "directories": [{"path": "/Library/Locked", "mode": "0500"}],
                                 "files": [{"path": "/Library/Locked/inner.txt", "content": "x"}]})"));
    // This file comes from no description and must also vanish, which shows that a rebuild
    // replaces the whole tree rather than merging into it.
    std::ofstream(mac / "stray.txt") << "left by a test";
    auto error = buildSimulatedMac(json::parse(R"({"apps": [{"path": "/Applications/New.app"}]})"),
                                   mac.root());
    ASSERT_FALSE(error.has_value()) << error->message;
    EXPECT_FALSE(fs::exists(mac / "Applications/Old.app"));
    EXPECT_FALSE(fs::exists(mac / "stray.txt"));
    EXPECT_FALSE(fs::exists(mac / "Library/Locked"));
    EXPECT_TRUE(fs::is_directory(mac / "Applications/New.app/Contents"));
}

TEST(Builder, BuiltMacOpensAsHostWithToolsAndLayout) {
    // The caller's umask must not change the Mac.
    const mode_t umaskBefore = ::umask(077);
    BuiltMac mac(json::parse(R"({"user": "sam", "files": [{"path": "~/notes.txt"}]})"));
    ::umask(umaskBefore);
    // Under umask 077 new entries would normally lack group and other bits. Getting 0755 folders
    // and 0644 files shows the builder sets modes itself. "~/notes.txt" lands in the home of the
    // described user, Users/sam.
    EXPECT_EQ(fs::status(mac.root()).permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(mac / "Users/sam/Library/Caches").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(mac / "Users/sam/notes.txt").permissions(), fs::perms(0644));
    auto opened = openSimulatedHost(mac.root());
    ASSERT_TRUE(std::holds_alternative<Host>(opened)) << std::get<HostOpenError>(opened).message;
    const Host& host = std::get<Host>(opened);
    // The home is compared with the canonical root, so links in the temporary directory's own path
    // are resolved in Host paths.
    EXPECT_EQ(host.home, fs::canonical(mac.root()).string() + "/Users/sam");
    ASSERT_TRUE(host.userCacheDir && host.userTempDir);
    EXPECT_TRUE(fs::is_directory(*host.userCacheDir));
    EXPECT_TRUE(fs::is_directory(*host.userTempDir));
    for (const char* folder : {"Library/Caches", "Library/Containers", "Library/Group Containers",
                               ".Trash", "Applications", "Library/LaunchAgents"})
        EXPECT_TRUE(fs::is_directory(host.homePath(folder))) << folder;
    EXPECT_TRUE(fs::is_directory(host.path("/var/db/receipts"))) << "/var leads to /private/var";
    // The /var link is relative, "private/var", so it resolves inside the tree rather than to the
    // machine's own /var.
    EXPECT_EQ(fs::read_symlink(host.path("/var")), "private/var");

    // Every tool path must share the inode of /usr/bin/codesign, which makes all of them hard
    // links to one program, and each must be executable.
    struct stat first {};
    ASSERT_EQ(::stat(host.path("/usr/bin/codesign").c_str(), &first), 0);
    for (const auto& tool : standin::standinTools()) {
        struct stat status {};
        ASSERT_EQ(::stat(host.path(tool.macPath).c_str(), &status), 0) << tool.macPath;
        EXPECT_EQ(status.st_ino, first.st_ino) << tool.macPath << " is the same program";
        EXPECT_EQ(::access(host.path(tool.macPath).c_str(), X_OK), 0) << tool.macPath;
    }
}

// Parses a property list file in either format. The returned handle tests false when parsing
// fails, which the malformed Info.plist check further down relies on.
standin::PlistHandle readPlistFile(const std::string& path) {
    return standin::parsePlist(readFileText(path));
}

TEST(Builder, InfoPlistsParseBackInBothFormats) {
    // "$date" and "$data" are value tags. "$dict" wraps a dictionary so that a key starting with
    // "$", here "$odd", is kept as a plain key instead of being read as a tag.
    const json info =
        json::parse(R"({"CFBundleIdentifier": "io.quillsoft.ink", "Count": -3, "Ratio": 1.5,
        "Flag": true, "List": ["a", 2], "Nested": {"$dict": {"$odd": "kept"}},
        "Built": {"$date": "2024-03-01T09:30:00Z"}, "Blob": {"$data": "AAEC/w=="}})");
    BuiltMac mac(
        json{{"apps",
              {{{"path", "/Applications/X.app"}, {"info", info}},
               {{"path", "/Applications/B.app"}, {"info", info}, {"plistFormat", "binary"}}}}});
    // "X" has no plistFormat and is written as XML, while "B" is binary. The format is told apart
    // by the first bytes: 8 bytes for "bplist00", 5 for "<?xml".
    for (const char* app : {"X", "B"}) {
        const std::string path =
            mac / ("Applications/" + std::string(app) + ".app/Contents/Info.plist");
        EXPECT_EQ(readFileText(path).substr(0, app[0] == 'B' ? 8 : 5),
                  app[0] == 'B' ? "bplist00" : "<?xml");
        auto plist = readPlistFile(path);
        ASSERT_TRUE(plist) << path;
        plist_t root = plist.get();
        EXPECT_EQ(standin::plistString(plist_dict_get_item(root, "CFBundleIdentifier")),
                  "io.quillsoft.ink");
        // Count is read through the unsigned getter. Casting the 64-bit value back to signed gives
        // -3 again, which shows the negative integer survived both formats.
        uint64_t count = 0;
        plist_get_uint_val(plist_dict_get_item(root, "Count"), &count);
        EXPECT_EQ(static_cast<int64_t>(count), -3);
        double ratio = 0;
        plist_get_real_val(plist_dict_get_item(root, "Ratio"), &ratio);
        EXPECT_EQ(ratio, 1.5);
        EXPECT_EQ(plist_get_node_type(plist_dict_get_item(root, "Flag")), PLIST_BOOLEAN);
        EXPECT_EQ(plist_array_get_size(plist_dict_get_item(root, "List")), 2u);
        EXPECT_EQ(
            standin::plistString(plist_dict_get_item(plist_dict_get_item(root, "Nested"), "$odd")),
            "kept");
        // The date getter splits the value into whole seconds and microseconds; only the seconds
        // are compared.
        int32_t seconds = 0, micros = 0;
        plist_get_date_val(plist_dict_get_item(root, "Built"), &seconds, &micros);
        EXPECT_EQ(seconds, 1709285400 - 978307200);
        // The $data string is base64 for the four bytes compared below. The getter hands back an
        // allocated copy, which is freed after the check.
        char* data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(plist_dict_get_item(root, "Blob"), &data, &length);
        EXPECT_EQ(std::string(data, length), std::string("\x00\x01\x02\xff", 4));
        std::free(data);
    }
}

TEST(Builder, BundleLayoutsAndContents) {
    // No user is described, so "~" resolves to the default home under Users.
    BuiltMac mac(json::parse(R"({"apps": [
        {"path": "~/Applications/Tiles.app", "layout": "wrapped", "info": {"CFBundleIdentifier": "io.t"}},
        {"path": "/Applications/Out.app", "layout": "wrapped", "wrapper": {"inner": "Real.app", "link": "../.."},
         "info": {"CFBundleIdentifier": "io.o"}},
        {"path": "/Applications/Bare.app", "layout": "wrapped", "wrapper": {"link": null}},
        {"path": "/Applications/Flat.app", "layout": "flat", "info": {"CFBundleIdentifier": "io.f"}},
        {"path": "/Applications/None.app", "infoPlist": "none"},
        {"path": "/Applications/Broken.app", "infoPlist": "malformed"},
        {"path": "/Applications/Run.app", "executable": "program", "info": {"CFBundleExecutable": "Run"},
         "embedded": [{"path": "Contents/Library/LoginItems/Helper.app", "info": {"CFBundleExecutable": "Helper"}}],
         "files": [{"path": "Contents/Resources/uninstall.sh", "content": "#!/bin/sh\n", "mode": "0755"}]}],
      "files": [{"path": "$DARWIN_USER_CACHE_DIR/com.x/blob", "size": 70000}],
      "hardLinks": [{"path": "/Users/Shared/twin", "target": "$DARWIN_USER_CACHE_DIR/com.x/blob"}],
      "symlinks": [{"path": "/usr/local/bin/run", "target": "/Applications/Run.app/Contents/MacOS/Run"},
                   {"path": "/Applications/Alias.app", "target": "Run.app"}],
      "directories": [{"path": "~/Library/Caches/Sealed", "mode": "0700"}]})"));

    // In the wrapped layout the real bundle sits in Wrapper/<name>.app, with a WrappedBundle link
    // to it. wrapper.inner renames the inner bundle, wrapper.link replaces the link text, and a
    // null link leaves the link out.
    EXPECT_TRUE(fs::is_regular_file(
        mac / "Users/alex/Applications/Tiles.app/Wrapper/Tiles.app/Info.plist"));
    EXPECT_EQ(fs::read_symlink(mac / "Users/alex/Applications/Tiles.app/Wrapper/WrappedBundle"),
              "Tiles.app");
    EXPECT_EQ(fs::read_symlink(mac / "Applications/Out.app/Wrapper/WrappedBundle"), "../..");
    EXPECT_TRUE(fs::is_regular_file(mac / "Applications/Out.app/Wrapper/Real.app/Info.plist"));
    EXPECT_FALSE(
        fs::exists(fs::symlink_status(mac / "Applications/Bare.app/Wrapper/WrappedBundle")));
    // The flat layout puts Info.plist in the bundle root and creates no Contents folder.
    EXPECT_TRUE(fs::is_regular_file(mac / "Applications/Flat.app/Info.plist"));
    EXPECT_FALSE(fs::exists(mac / "Applications/Flat.app/Contents"));
    // infoPlist "none" still creates Contents but writes no Info.plist, while "malformed" writes a
    // file the parser rejects.
    EXPECT_TRUE(fs::is_directory(mac / "Applications/None.app/Contents"));
    EXPECT_FALSE(fs::exists(mac / "Applications/None.app/Contents/Info.plist"));
    EXPECT_FALSE(readPlistFile(mac / "Applications/Broken.app/Contents/Info.plist"));

    // "executable": "program" copies the default sample app into Contents/MacOS, under the name
    // given by CFBundleExecutable, as an executable file. The embedded helper gets its executable
    // the same way under its own name.
    const std::string program = mac / "Applications/Run.app/Contents/MacOS/Run";
    EXPECT_EQ(readFileText(program), readFileText(standin::BuildOptions::defaultSampleAppPath()));
    EXPECT_EQ(::access(program.c_str(), X_OK), 0);
    EXPECT_TRUE(fs::is_regular_file(
        mac / "Applications/Run.app/Contents/Library/LoginItems/Helper.app/Contents/MacOS/Helper"));
    // Masking with perms::all drops any set-id or sticky bits, so only the permission bits asked
    // for in the mode are compared.
    EXPECT_EQ(
        fs::status(mac / "Applications/Run.app/Contents/Resources/uninstall.sh").permissions() &
            fs::perms::all,
        fs::perms(0755));

    EXPECT_EQ(fs::canonical(mac / "usr/local/bin/run"), fs::canonical(program))
        << "absolute targets stay inside";
    EXPECT_EQ(fs::read_symlink(mac / "Applications/Alias.app"), "Run.app");
    // $DARWIN_USER_CACHE_DIR expands to this per-user folder under private/var/folders. The size
    // field makes a 70000-byte file there, and the hard link from /Users/Shared/twin raises its
    // link count to 2.
    const std::string blob = mac / "private/var/folders/q8/3k9x1m2n5b7v8c0000gn/C/com.x/blob";
    EXPECT_EQ(fs::file_size(blob), 70000u);
    EXPECT_EQ(fs::hard_link_count(blob), 2u);
    EXPECT_EQ(fs::status(mac / "Users/alex/Library/Caches/Sealed").permissions() & fs::perms::all,
              fs::perms(0700));
}

}  // namespace
}  // namespace tarnwick::testing

namespace tarnwick::testing {
namespace {

// On another volume the kernel cannot copy the program across file systems and
// the plain copy takes over; the tools still share one copy.
TEST(Builder, CopiesTheToolsOntoAnotherVolume) {
    TARNWICK_REQUIRE(privateMountNamespaceUnavailable());
    TempDir temp;
    const std::string volume = temp.makeDir("volume");
    // The body runs in its own mount namespace. It returns an empty string on success or a message
    // naming the first check that failed, which then shows up as outcome.message.
    auto outcome = runInPrivateMountNamespace([&]() -> std::string {
        // Room for a copy of the (possibly sanitizer-instrumented) tool program.
        if (auto failure = mountScratchVolume(volume, "size=64m"); !failure.empty()) return failure;
        const std::string root = volume + "/mac";
        if (auto error = standin::buildSimulatedMac(nlohmann::json::object(), root))
            return error->message;
        const std::string codesign = root + "/usr/bin/codesign";
        // One copy, which every tool of the Mac shares.
        if (fs::hard_link_count(codesign) != standin::standinTools().size())
            return "the tools do not share one copy";
        // Verifying a bundle that does not exist must exit 1 with "No such file or directory",
        // which shows the copied program really runs from the new volume.
        auto run = runProgram(codesign, {"--verify", root + "/Applications/Nothing.app"});
        if (run.exitCode != 1 || run.err.find("No such file or directory") == std::string::npos)
            return "the copied codesign answered: " + run.err;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

}  // namespace
}  // namespace tarnwick::testing

namespace tarnwick::testing {
namespace {

// A bundle's executable is a real program: a started process runs from inside the bundle.
TEST(Builder, BundleExecutableRunsAsAProcessFromInsideTheBundle) {
    const BuiltMac mac(json::parse(R"({"apps": [{"path": "/Applications/Run.app",
        "executable": "program", "info": {"CFBundleExecutable": "Run"}}]})"));
    const std::string program = mac.path("/Applications/Run.app/Contents/MacOS/Run");

    // The child replaces itself with the bundle program. If execl fails, the child exits with 127,
    // its image never matches, and the check below fails.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The exec may not have happened yet; wait until the process shows its new image.
    std::string image;
    // Polls up to 200 times at 10 ms, about two seconds in all, until the process reports the
    // bundle program as its executable.
    for (int attempt = 0; attempt < 200 && image != program; ++attempt) {
        image = executableOfProcess(pid);
        if (image != program) ::usleep(10'000);
    }
    ::kill(pid, SIGTERM);
    // Reaps the child. It must have died from SIGTERM, which also shows the program was still
    // running when signalled rather than having exited on its own.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(image, program);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
}

}  // namespace
}  // namespace tarnwick::testing
