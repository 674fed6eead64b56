// Real applications with their known leftovers on one simulated Mac
// (tests/fixtures/real-footprints): a plan never selects what another installed
// application owns and names that application where it offers it; the
// leftover scan never reports an installed application's files, and finds
// something of every application whose bundle alone was deleted.

#include <gtest/gtest.h>

#include <map>

#include "BuiltMac.h"
#include "RealFootprints.h"
#include "core/orphans/OrphanScanner.h"
#include "core/planner/ArtifactScanner.h"

namespace tarnwick {
namespace {

using namespace realapps;

class RealFootprintsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        apps_ = new std::vector<RealApp>(
            loadRealApps(std::string(TARNWICK_REAL_FOOTPRINTS_DIR) + "/apps.json"));
        mac_ = new testing::BuiltMac(describeMac(*apps_));
        footprints_ = new Footprints(mac_->host(), *apps_);
    }
    static void TearDownTestSuite() {
        delete footprints_;
        delete mac_;
        delete apps_;
    }
    // Under the sanitizers all 87 take over a minute (bench/real_apps measures them all):
    // every application of a vendor with several, where ownership is hardest, and every
    // fourth of the others.
    static std::vector<std::size_t> sample() {
        std::map<std::string, int> perVendor;
        for (const RealApp& app : *apps_) ++perVendor[app.vendor];
        std::vector<std::size_t> chosen;
        for (std::size_t i = 0; i < apps_->size(); ++i)
            if (perVendor[(*apps_)[i].vendor] > 1 || i % 4 == 0) chosen.push_back(i);
        return chosen;
    }
    static std::string shown(const std::vector<std::string>& paths) {
        std::string text;
        for (const auto& p : paths) text += "\n  " + mac_->host().displayPath(p);
        return text;
    }

    static std::vector<RealApp>* apps_;
    static testing::BuiltMac* mac_;
    static Footprints* footprints_;
};

std::vector<RealApp>* RealFootprintsTest::apps_ = nullptr;
testing::BuiltMac* RealFootprintsTest::mac_ = nullptr;
Footprints* RealFootprintsTest::footprints_ = nullptr;

TEST_F(RealFootprintsTest, PlansNeverSelectAnotherInstalledAppsItemsAndNameItWhereTheyOfferThem) {
    for (std::size_t i : sample()) {
        const UninstallPlan plan =
            ArtifactScanner::buildUninstallPlan(mac_->host(), footprints_->bundlePaths(i).front());
        const PlanMeasure m = measurePlan(*footprints_, i, plan);
        EXPECT_TRUE(m.foreignSelected.empty())
            << (*apps_)[i].id << " selects:" << shown(m.foreignSelected);
        EXPECT_TRUE(m.foreignOfferedMute.empty())
            << (*apps_)[i].id << " offers without naming the owner:" << shown(m.foreignOfferedMute);
    }
}

TEST_F(RealFootprintsTest, ScanReportsNothingOfInstalledAppsAndSomethingOfEveryRemovedOne) {
    const ScanMeasure whole =
        measureScan(*footprints_, std::nullopt, OrphanScanner::scan(mac_->host()));
    EXPECT_TRUE(whole.installedReported.empty())
        << "with everything installed:" << shown(whole.installedReported);

    for (std::size_t i : sample()) {
        BundlesAside removed(*footprints_, i, mac_->scratch() / "aside");
        const ScanMeasure m = measureScan(*footprints_, i, OrphanScanner::scan(mac_->host()));
        EXPECT_GT(m.reported, 0u) << (*apps_)[i].id << " removed: nothing reported";
        EXPECT_TRUE(m.installedReported.empty())
            << (*apps_)[i].id
            << " removed, installed apps' items reported:" << shown(m.installedReported);
    }
}

}  // namespace
}  // namespace tarnwick
