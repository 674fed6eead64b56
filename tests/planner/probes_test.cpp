// The launch-plist reader and the running-process probe.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "BuiltMac.h"
#include "RunningProgram.h"
#include "core/planner/ArtifactScanner.h"

namespace tarnwick {
namespace {

using ArtifactScanner::LaunchPlistInfo;
using nlohmann::json;
using testing::RunningProgram;

std::string xmlPlist(const std::string& body) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

TEST(LaunchPlist, LabelAndProgramFromEitherKeyOrNothing) {
    testing::BuiltMac mac(
        json{{"launchJobs",
              {{{"label", "both"}, {"program", "/bin/a"}, {"programArguments", {"/bin/b", "-x"}}},
               {{"label", "args"}, {"programArguments", {"/bin/b", "-x"}}},
               {{"label", "empty"}, {"programArguments", json::array()}},
               {{"label", "emptyProgram"}, {"program", ""}},
               {{"label", "binary"}, {"program", "/bin/c"}, {"format", "binary"}},
               {{"fileName", "nolabel.plist"}, {"program", "/bin/d"}},
               {{"label", "mixed"}, {"keys", {{"ProgramArguments", {"/bin/e", 3}}}}}}}});
    auto read = [&](const std::string& name) {
        return ArtifactScanner::inspectLaunchPlist(
            mac.host(), mac.path("/Users/alex/Library/LaunchAgents/" + name));
    };
    EXPECT_EQ(read("both.plist"), (LaunchPlistInfo{"both", "/bin/a"}));
    EXPECT_EQ(read("args.plist"), (LaunchPlistInfo{"args", "/bin/b"}));
    EXPECT_EQ(read("empty.plist"), (LaunchPlistInfo{"empty", std::nullopt}));
    EXPECT_EQ(read("emptyProgram.plist"), (LaunchPlistInfo{"emptyProgram", ""}));
    EXPECT_EQ(read("binary.plist"), (LaunchPlistInfo{"binary", "/bin/c"}));
    EXPECT_EQ(read("nolabel.plist"), (LaunchPlistInfo{std::nullopt, "/bin/d"}));
    EXPECT_EQ(read("mixed.plist"), (LaunchPlistInfo{"mixed", std::nullopt}));
    EXPECT_EQ(read("missing.plist"), LaunchPlistInfo{});
}

TEST(LaunchPlist, UntrustworthyFilesReadAsNothingWithoutBlockingOrEscaping) {
    testing::BuiltMac mac(json{
        {"files",
         {{{"path", "/Library/LaunchDaemons/malformed.plist"},
           {"content", "<plist><dict><key>Label"}},
          {{"path", "/Library/LaunchDaemons/array.plist"},
           {"content",
            "<?xml version=\"1.0\"?><plist "
            "version=\"1.0\"><array><string>x</string></array></plist>"}},
          {{"path", "/Library/LaunchDaemons/huge.plist"}, {"size", 9 << 20}}}},
        {"directories", {{{"path", "/Library/LaunchDaemons/folder.plist"}}}},
    });
    const std::string daemons = mac.path("/Library/LaunchDaemons");
    ASSERT_EQ(::mkfifo((daemons + "/fifo.plist").c_str(), 0644), 0);
    // A Mac-made link out of the simulated Mac is not followed, even to a readable plist.
    const std::string outside = mac.scratch() / "outside.plist";
    std::ofstream(outside) << xmlPlist("<key>Label</key><string>outside</string>");
    std::filesystem::create_symlink(outside, daemons + "/escape.plist");
    {
        std::string nested;
        for (int i = 0; i < 5000; ++i) nested += "<array>";
        std::ofstream(daemons + "/nested.plist")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\">" << nested;
    }
    for (const char* name : {"malformed.plist", "array.plist", "huge.plist", "folder.plist",
                             "fifo.plist", "escape.plist", "nested.plist"})
        EXPECT_EQ(ArtifactScanner::inspectLaunchPlist(mac.host(), daemons + "/" + name),
                  LaunchPlistInfo{})
            << name;

    // The same link on the real system (no root) is an ordinary file to read.
    Host real = mac.host();
    real.root.clear();
    EXPECT_EQ(ArtifactScanner::inspectLaunchPlist(real, daemons + "/escape.plist").label,
              "outside");
}

TEST(RunningProcesses, OnlyExecutablesInsideTheBundleCount) {
    testing::BuiltMac mac(json{
        {"apps",
         {{{"path", "/Applications/Runner.app"},
           {"info", {{"CFBundleIdentifier", "com.run.runner"}, {"CFBundleExecutable", "Runner"}}},
           {"executable", "program"}},
          {{"path", "/Applications/Runner.app2"},
           {"info", {{"CFBundleIdentifier", "com.run.other"}, {"CFBundleExecutable", "Runner"}}},
           {"executable", "program"}}}}});
    const std::string app = mac.path("/Applications/Runner.app");
    RunningProgram inside(app + "/Contents/MacOS/Runner");
    RunningProgram sibling(mac.path("/Applications/Runner.app2/Contents/MacOS/Runner"));
    ASSERT_GT(inside.pid(), 0);
    ASSERT_GT(sibling.pid(), 0);

    // Wait until the new process has replaced its image, so its executable path is the program's.
    std::vector<RunningProcessInfo> found;
    for (int i = 0; i < 200 && found.empty(); ++i) {
        found = ArtifactScanner::findProcessesInsideApp(mac.host(), app);
        if (found.empty()) ::usleep(10000);
    }
    EXPECT_THAT(found, ::testing::ElementsAre(
                           RunningProcessInfo{inside.pid(), app + "/Contents/MacOS/Runner"}));
    EXPECT_EQ(ArtifactScanner::findProcessesInsideApp(mac.host(), app + "/"), found);
    EXPECT_TRUE(
        ArtifactScanner::findProcessesInsideApp(mac.host(), app + "/Contents/MacOS/Run").empty());
    EXPECT_TRUE(ArtifactScanner::findProcessesInsideApp(mac.host(), "").empty());
}

}  // namespace
}  // namespace tarnwick
