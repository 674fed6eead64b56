#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string_view>

#include "StandinTestSupport.h"
#include "standin/common/StandinToolPaths.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tarnwick::testing {
namespace {

using standin::buildSimulatedMac;

struct FileIdentity {
    std::string bytes;
    mode_t mode = 0;
    ino_t inode = 0;
};

FileIdentity identify(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return {readFileText(path), status.st_mode, status.st_ino};
}

// A private copy of the stand-in program for the builds of a test, so that a
// fault that reaches the program damages that copy, never the build's own.
class PrivateProgram {
  public:
    PrivateProgram() {
        fs::copy_file(standin::BuildOptions::defaultStandinToolPath(), path_);
        before_ = identify(path_);
        options_.standinToolPath = path_;
    }
    const standin::BuildOptions& options() const { return options_; }
    const FileIdentity& before() const { return before_; }
    // Whether the program is byte for byte and mode for mode as it was.
    bool unchanged() const {
        const FileIdentity now = identify(path_);
        return now.bytes == before_.bytes && now.mode == before_.mode;
    }

  private:
    TempDir dir_;
    std::string path_ = dir_ / "tarnwick-standin";
    FileIdentity before_;
    standin::BuildOptions options_;
};

// The tools are a copy of the program inside the Mac, so no write the
// description asks for, through whatever hard link it makes, reaches the
// program they came from; the Mac's own tools stay intact as well.
TEST(BuildSafety, WritesThroughHardLinksNeverReachTheProgramTheToolsCameFrom) {
    const PrivateProgram program;
    struct Case {
        const char* name;
        const char* description;
        const char* changed;  // the path the description rewrote
    };
    const Case cases[] = {
        {"signature modified through a link to codesign",
         R"({"apps": [{"path": "/Applications/A.app", "signature": "modified",
             "hardLinks": [{"path": "Contents/Resources/patch.dat", "target": "/usr/bin/codesign"}]}]})",
         "Applications/A.app/Contents/Resources/patch.dat"},
        {"content and mode through a link to tccutil",
         R"({"apps": [{"path": "/Applications/A.app",
             "hardLinks": [{"path": "Contents/Resources/tool", "target": "/usr/bin/tccutil"}]}],
             "files": [{"path": "/Applications/A.app/Contents/Resources/tool", "content": "X", "mode": "0000"}]})",
         "Applications/A.app/Contents/Resources/tool"},
        {"filler and property list through links to other tools",
         R"({"apps": [{"path": "/Applications/A.app",
             "hardLinks": [{"path": "Contents/Resources/a", "target": "/usr/bin/security"},
                           {"path": "Contents/Resources/b", "target": "/usr/bin/defaults"}]}],
             "files": [{"path": "/Applications/A.app/Contents/Resources/a", "size": 3}],
             "propertyLists": [{"path": "/Applications/A.app/Contents/Resources/b", "value": {}}]})",
         "Applications/A.app/Contents/Resources/a"},
    };
    for (const auto& c : cases) {
        TempDir temp;
        const std::string root = temp / "mac";
        auto error = buildSimulatedMac(json::parse(c.description), root, program.options());
        ASSERT_FALSE(error.has_value()) << c.name << ": " << error->message;
        EXPECT_TRUE(program.unchanged()) << c.name;
        // The tools share one copy through hard links: read each copy once.
        std::map<ino_t, FileIdentity> copies;
        for (const auto& tool : standin::standinTools()) {
            struct stat status {};
            ASSERT_EQ(::lstat((root + std::string(tool.macPath)).c_str(), &status), 0)
                << tool.macPath;
            auto [copy, added] = copies.try_emplace(status.st_ino);
            if (added) copy->second = identify(root + std::string(tool.macPath));
            const FileIdentity& installed = copy->second;
            EXPECT_NE(installed.inode, program.before().inode) << tool.macPath;
            EXPECT_TRUE(installed.bytes == program.before().bytes)
                << c.name << ": " << tool.macPath;
            EXPECT_EQ(installed.mode & 07777, 0755u) << c.name << ": " << tool.macPath;
        }
        EXPECT_FALSE(identify(root + "/" + c.changed).bytes == program.before().bytes) << c.name;
        if (std::string_view(c.changed).ends_with("/tool")) {
            EXPECT_EQ(readFileText(root + "/" + c.changed), "X");
            EXPECT_EQ(fs::status(root + "/" + c.changed).permissions(), fs::perms::none);
        }
    }
}

// The manifest and the tools are the builder's own: a description that would
// put anything at their paths is refused before anything is written.
TEST(BuildSafety, RefusesToReplaceTheManifestOrATool) {
    const PrivateProgram program;
    struct Case {
        const char* description;
        const char* location;
        const char* message;
    };
    const Case cases[] = {
        {R"({"files": [{"path": "/.host.json", "content": "{}"}]})", "/files/0/path",
         "\"/.host.json\" is the simulated Mac's manifest"},
        {R"({"files": [{"path": "/usr/bin/codesign", "content": "X"}]})", "/files/0/path",
         "\"/usr/bin/codesign\" is where the builder installs the stand-in codesign"},
        {R"({"files": [{"path": "/usr/bin/tccutil", "mode": "0000"}]})", "/files/0/path",
         "stand-in tccutil"},
        {R"({"hardLinks": [{"path": "/usr/sbin/pkgutil", "target": "/usr/bin/codesign"}]})",
         "/hardLinks/0/path", "stand-in pkgutil"},
        {R"({"symlinks": [{"path": "/usr/bin/osascript/x", "target": "y"}]})", "/symlinks/0/path",
         "stand-in osascript"},
        {R"({"apps": [{"path": "/usr/bin", "layout": "flat", "info": {"CFBundleExecutable": "codesign"}}]})",
         "/apps/0/info/CFBundleExecutable", "stand-in codesign"},
        {R"({"apps": [{"path": "/bin", "layout": "flat",
             "signature": {"state": "modified", "modifiedFile": "launchctl"}}]})",
         "/apps/0/signature/modifiedFile", "stand-in launchctl"},
    };
    for (const auto& c : cases) {
        TempDir temp;
        auto error = buildSimulatedMac(json::parse(c.description), temp / "mac", program.options());
        ASSERT_TRUE(error.has_value()) << c.description;
        EXPECT_EQ(error->location, c.location);
        EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
        EXPECT_FALSE(fs::exists(temp / "mac")) << c.description;
        EXPECT_TRUE(program.unchanged()) << c.description;
    }
}

// A problem found only while writing leaves no half-built Mac: a folder the
// build created is gone, an earlier Mac's folder is left empty, and nothing
// outside the target (not even what a link made by the description leads to) changes.
TEST(BuildSafety, AFailedBuildLeavesNoHalfBuiltMac) {
    struct Case {
        std::string name;
        json description;
        std::string location;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"link over a folder",
         json::parse(R"({"symlinks": [{"path": "/Library/Caches", "target": "/tmp"}]})"),
         "/symlinks/0", "cannot create the link /Library/Caches"},
        {"write through a link the description made",
         json::parse(R"({"apps": [{"path": "/Applications/A.app",
            "symlinks": [{"path": "Contents/Resources", "target": "../../../../outside"}]}],
            "files": [{"path": "/Applications/A.app/Contents/Resources/x", "content": "x"}]})"),
         "/files/0", "passes through the symbolic link /Applications/A.app/Contents/Resources"},
        {"the home folder as a file", json::parse(R"({"files": [{"path": "~", "content": "x"}]})"),
         "/files/0", "cannot write /Users/alex: it is a folder"},
        {"a name too long",
         json{{"files", json::array({json{{"path", "/Library/" + std::string(300, 'n')},
                                          {"content", "x"}}})}},
         "/files/0", "File name too long"},
        {"a hard link to a folder",
         json::parse(R"({"hardLinks": [{"path": "/Users/Shared/x", "target": "/Library"}]})"),
         "/hardLinks/0", "not a regular file"},
    };
    for (const auto& c : cases) {
        TempDir temp;
        temp.writeFile("outside/keep.txt", "untouched");
        auto error = buildSimulatedMac(c.description, temp / "mac");
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(error->location, c.location) << c.name;
        EXPECT_NE(error->message.find(c.message), std::string::npos)
            << c.name << ": " << error->message;
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "mac"))) << c.name;
        EXPECT_EQ(readFileText(temp / "outside/keep.txt"), "untouched") << c.name;

        // An earlier Mac at the target was replaced by the attempt: the folder stays, empty.
        ASSERT_FALSE(buildSimulatedMac(json::object(), temp / "mac").has_value());
        ASSERT_TRUE(buildSimulatedMac(c.description, temp / "mac").has_value());
        EXPECT_TRUE(fs::is_directory(temp / "mac") && fs::is_empty(temp / "mac")) << c.name;
        EXPECT_EQ(readFileText(temp / "outside/keep.txt"), "untouched") << c.name;
    }
}

// Deep nesting is refused before anything walks it recursively.
TEST(BuildSafety, RefusesDescriptionsNestedTooDeep) {
    json deep = json::array();
    json* innermost = &deep;
    for (int level = 0; level < 5000; ++level) {
        innermost->push_back(json::array());
        innermost = &innermost->back();
    }
    json description = json::object();
    description["apps"] = json::array();
    description["apps"].push_back(json::object({{"path", "/Applications/A.app"}}));
    description["apps"][0]["info"] = json::object();
    description["apps"][0]["info"]["Deep"] = std::move(deep);

    TempDir temp;
    auto error = buildSimulatedMac(description, temp / "mac");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->location.rfind("/apps/0/info/Deep/0/0/", 0), 0u) << error->location;
    EXPECT_NE(error->message.find("nested more than 256"), std::string::npos) << error->message;
    EXPECT_FALSE(fs::exists(temp / "mac"));
}

}  // namespace
}  // namespace tarnwick::testing
