#include <filesystem>
#include <set>

#include "StandinTestSupport.h"
#include "standin/common/StandinToolPaths.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

// Every tool not imitated yet names itself, so the program did tell from its
// path which tool it is, and fails clearly.
TEST(StandinTools, IdentifyThemselvesFromTheirPath) {
    BuiltMac mac(nlohmann::json::object());
    const std::set<std::string> imitated = {"codesign",  "pkgutil", "systemextensionsctl",
                                            "pluginkit", "sfltool", "profiles",
                                            "launchctl", "tccutil", "defaults",
                                            "osascript"};
    for (const auto& tool : standin::standinTools()) {
        if (imitated.count(std::string(tool.name))) continue;
        const std::string path = mac.root() + std::string(tool.macPath);
        auto run = runProgram(path, {"--anything"});
        EXPECT_EQ(run.exitCode, 69) << tool.name;
        EXPECT_EQ(run.err.rfind(std::string(tool.name) + ": not simulated yet", 0), 0u) << run.err;
    }
    // A relative start path is taken relative to the working folder; a bare
    // name falls back to the program's own path.
    auto relative =
        runProgram(mac / "usr/sbin/pkgutil", {"--pkg-info", "x"}, "usr/sbin/pkgutil", mac.root());
    EXPECT_EQ(relative.err, "No receipt for 'x' found at '/'.\n");
    auto bare = runProgram(mac / "usr/bin/systemextensionsctl", {"list"}, "systemextensionsctl");
    EXPECT_EQ(bare.out, "0 extension(s)\n") << bare.err;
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
