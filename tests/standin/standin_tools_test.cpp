#include <filesystem>

#include "StandinTestSupport.h"
#include "standin/common/StandinToolPaths.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

// Every tool not imitated yet names itself, so the program did tell from its
// path which tool it is, and fails clearly.
TEST(StandinTools, IdentifyThemselvesFromTheirPath) {
    BuiltMac mac(nlohmann::json::object());
    for (const auto& tool : standin::standinTools()) {
        if (tool.name == "codesign" || tool.name == "launchctl" || tool.name == "tccutil" ||
            tool.name == "defaults" || tool.name == "osascript")
            continue;
        const std::string path = mac.root() + std::string(tool.macPath);
        auto run = runProgram(path, {"--anything"});
        EXPECT_EQ(run.exitCode, 69) << tool.name;
        EXPECT_EQ(run.err.rfind(std::string(tool.name) + ": not simulated yet", 0), 0u) << run.err;
    }
    // A relative start path is taken relative to the working folder; a bare
    // name falls back to the program's own path.
    auto relative = runProgram(mac / "usr/sbin/pkgutil", {}, "usr/sbin/pkgutil", mac.root());
    EXPECT_EQ(relative.err.rfind("pkgutil: not simulated yet", 0), 0u) << relative.err;
    auto bare = runProgram(mac / "usr/bin/profiles", {}, "profiles");
    EXPECT_EQ(bare.err.rfind("profiles: not simulated yet", 0), 0u) << bare.err;
}

// The arguments are shown as a shell would need them typed.
TEST(StandinTools, NotSimulatedToolsQuoteTheirArguments) {
    BuiltMac mac(nlohmann::json::object());
    auto run = runProgram(mac / "usr/bin/security", {"delete", "it's", ""});
    EXPECT_EQ(run.exitCode, 69);
    EXPECT_EQ(run.err,
              "security: not simulated yet by the simulated Mac (/usr/bin/security); "
              "arguments: 'delete' 'it'\\''s' ''\n");
}

TEST(StandinTools, FailOutsideASimulatedMacOrUnderAnUnknownName) {
    BuiltMac mac(nlohmann::json::object());
    fs::copy_file(mac / "usr/bin/codesign", mac / "usr/bin/frobnicate");
    auto unknown = runProgram(mac / "usr/bin/frobnicate", {"x"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("cannot tell which tool"), std::string::npos) << unknown.err;

    auto direct = runProgram(standin::BuildOptions::defaultStandinToolPath(), {});
    EXPECT_EQ(direct.exitCode, 2);
    EXPECT_NE(direct.err.find("cannot tell which tool"), std::string::npos) << direct.err;

    fs::remove(mac / ".host.json");
    auto orphan = runProgram(mac / "usr/bin/codesign", {"--verify", mac / "Applications"});
    EXPECT_EQ(orphan.exitCode, 2);
    EXPECT_NE(orphan.err.find("does not belong to a simulated Mac"), std::string::npos)
        << orphan.err;
}

}  // namespace
}  // namespace tarnwick::testing
