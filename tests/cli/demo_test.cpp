// The command line on the demo Mac that scripts/demo shows.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "BuiltMac.h"
#include "CliRun.h"
#include "JsonShape.h"
#include "SharedMacTest.h"
#include "TempDir.h"

namespace tarnwick::testing {
namespace {

nlohmann::json demoDescription() {
    std::ifstream in(TARNWICK_SOURCE_DIR "/standin/demo/demo-mac.json");
    if (!in) throw std::runtime_error("cannot read standin/demo/demo-mac.json");
    return nlohmann::json::parse(in);
}

class CliDemo : public SharedMacTest<CliDemo> {
  public:
    static nlohmann::json description() { return demoDescription(); }
};

TEST_F(CliDemo, EveryListedAppInspectsToAWellFormedRecord) {
    const CliRun listed = runCli({"--root", mac_->root(), "apps", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto apps = listed.json();
    ASSERT_TRUE(apps.is_array());
    EXPECT_GE(apps.size(), 12u);

    std::set<std::string> blockerKinds;
    for (const auto& app : apps) {
        expectInstalledAppShape(app);
        const std::string path = app["path"];
        SCOPED_TRACE(path);
        const CliRun inspected = runCli({"--root", mac_->root(), "inspect", path, "--json"});
        ASSERT_EQ(inspected.exitCode, 0) << inspected.err;
        const auto inspection = inspected.json();
        expectInspectionShape(inspection);
        EXPECT_EQ(inspection["appPath"], path);
        EXPECT_EQ(inspection["bundleID"], app["bundleID"]);
        for (const auto& blocker : inspection["blockers"]) blockerKinds.insert(blocker["kind"]);
    }
    // The demo is meant to show blockers of several kinds.
    EXPECT_GE(blockerKinds.size(), 4u);

    const CliRun table = runCli({"--root", mac_->root(), "apps"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_TRUE(table.out.ends_with("\n" + std::to_string(apps.size()) + " applications\n"));
}

// The applications scripts/demo inspects exist and show their blockers.
TEST_F(CliDemo, ShowcaseAppsCarryBlockers) {
    for (const char* app :
         {"/Applications/Harborline VPN.app", "/Applications/Tidewater Backup.app"}) {
        SCOPED_TRACE(app);
        const CliRun run = runCli({"--root", mac_->root(), "inspect", app});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("\nBlockers ("), std::string::npos) << run.out;
    }
}

// The text of one step of scripts/demo: from its "==> TITLE" line to the next step.
std::string demoStep(const std::string& output, const std::string& title) {
    const auto start = output.find("\n==> " + title);
    if (start == std::string::npos) return {};
    const auto end = output.find("\n==> ", start + 1);
    return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The whole demo on the programs of this build: it runs to its end, and the leftover
// removal on its own Mac leaves the two vendors out of the second scan, while the
// Mac of the first scan keeps them.
TEST(CliDemoScript, RunsToTheEndAndRemovesTwoVendorsLeftoversOnItsOwnMac) {
    const TempDir dir;
    const std::string mac = dir / "demo-mac";
    const std::vector<std::string> groups{"com.veltrix", "de.nordlicht"};
    const CommandResult run = CommandRunner::run(
        "/usr/bin/env",
        {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "TARNWICK_DEMO_SKIP_BUILD=1",
         "TARNWICK_RELEASE_BUILD_DIR=" TARNWICK_BUILD_DIR, "TARNWICK_DEMO_MAC_DIR=" + mac,
         "TARNWICK_DEMO_UNINSTALL_MAC_DIR=" + (dir / "demo-mac-uninstall"),
         "TARNWICK_DEMO_CLEAN_MAC_DIR=" + (dir / "demo-mac-clean"), "bash",
         TARNWICK_SOURCE_DIR "/scripts/demo"},
        600);
    ASSERT_EQ(run.exitCode, 0) << run.stdout << run.stderr;

    const std::string firstScan = demoStep(run.stdout, "Leftovers of applications that are gone");
    const std::string removal = demoStep(run.stdout, "Removing the leftovers of two vendors");
    const std::string secondScan = demoStep(run.stdout, "Scanning that Mac again");
    ASSERT_FALSE(firstScan.empty()) << run.stdout;
    ASSERT_FALSE(removal.empty()) << run.stdout;
    ASSERT_FALSE(secondScan.empty()) << run.stdout;
    for (const auto& group : groups) {
        EXPECT_NE(firstScan.find("[" + group + "]"), std::string::npos) << group << firstScan;
        EXPECT_EQ(secondScan.find("[" + group + "]"), std::string::npos) << group << secondScan;
    }
    // The other vendors' leftovers are still there, and so is everything on the first Mac.
    EXPECT_NE(secondScan.find("[io.quarrybyte]"), std::string::npos) << secondScan;
    // The uninstall is put back from its saved report, and the Trash is empty again.
    const std::string restore = demoStep(run.stdout, "Putting it back from the report");
    EXPECT_NE(restore.find("Put back: 10 items"), std::string::npos) << restore;
    EXPECT_NE(demoStep(run.stdout, "That Mac's Trash again").find("total 0"), std::string::npos)
        << run.stdout;
    const CliRun again = runCli({"--root", mac, "scan"});
    for (const auto& group : groups)
        EXPECT_NE(again.out.find("[" + group + "]"), std::string::npos) << group;
}

}  // namespace
}  // namespace tarnwick::testing
