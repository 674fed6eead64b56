// The command line on the demo Mac that scripts/demo shows.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "BuiltMac.h"
#include "CliRun.h"
#include "JsonShape.h"

namespace tarnwick::testing {
namespace {

nlohmann::json demoDescription() {
    std::ifstream in(TARNWICK_SOURCE_DIR "/standin/demo/demo-mac.json");
    if (!in) throw std::runtime_error("cannot read standin/demo/demo-mac.json");
    return nlohmann::json::parse(in);
}

class CliDemo : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { mac_ = new BuiltMac(demoDescription()); }
    static void TearDownTestSuite() {
        delete mac_;
        mac_ = nullptr;
    }
    static BuiltMac* mac_;
};
BuiltMac* CliDemo::mac_ = nullptr;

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

}  // namespace
}  // namespace tarnwick::testing
