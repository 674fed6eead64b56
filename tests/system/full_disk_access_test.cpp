// Without Full Disk Access macOS refuses the folders it guards; the plan and
// the leftover scan say so once, up front. A simulated Mac plays the refusal
// with a guarded folder its user may not read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "core/orphans/OrphanScanner.h"
#include "core/planner/ArtifactScanner.h"
#include "core/system/FullDiskAccess.h"

namespace tarnwick {
namespace {

using nlohmann::json;

// User and group id that handHomeToNobody gives to every entry of the simulated home.
constexpr uid_t kNobody = 65534;

// One app, a file inside the com.apple.stocks container, which the first test makes unreadable,
// and one file under Library/Safari.
const json kMac = {
    {"apps",
     {{{"path", "/Applications/Notes Pro.app"},
       {"info", {{"CFBundleIdentifier", "com.example.notespro"}}}}}},
    {"files",
     {{{"path", "~/Library/Containers/com.apple.stocks/Data/Library/x"}, {"content", "x"}},
      {{"path", "~/Library/Safari/Bookmarks.plist"}, {"content", "b"}}}}};

void handHomeToNobody(const testing::BuiltMac& mac) {
    // lchown changes links themselves rather than their targets. The iterator does not list its
    // starting folder, so the home is handed over separately after it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(mac.host().home))
        ::lchown(entry.path().c_str(), kNobody, kNobody);
    ::lchown(mac.host().home.c_str(), kNobody, kNobody);
}

TEST(FullDiskAccess, ARefusedGuardedFolderIsNamedOnceInPlanAndScan) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    testing::BuiltMac mac(kMac);
    handHomeToNobody(mac);
    const std::string stocks = mac.host().homePath("Library/Containers/com.apple.stocks");
    // Mode 0 makes the container unreadable to its new owner, which is the refusal the checks look
    // for.
    ASSERT_EQ(::chmod(stocks.c_str(), 0), 0);
    const std::string app = mac.path("/Applications/Notes Pro.app");

    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        // missingFullDiskAccess must name the refused folder with kFullDiskAccessReason, and
        // exactly that warning must appear once in the plan and once in the scan.
        const CoverageWarning expected{stocks, PathUtilities::kFullDiskAccessReason};
        if (PathUtilities::missingFullDiskAccess(mac.host()) != expected) return "not refused";
        const UninstallPlan plan = ArtifactScanner::buildUninstallPlan(mac.host(), app);
        if (std::count(plan.coverageWarnings.begin(), plan.coverageWarnings.end(), expected) != 1)
            return "the plan does not name the missing access once";
        const OrphanScanResult scan = OrphanScanner::scan(mac.host());
        if (std::count(scan.coverageWarnings.begin(), scan.coverageWarnings.end(), expected) != 1)
            return "the scan does not name the missing access once";
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

TEST(FullDiskAccess, NothingWhenTheGuardedFoldersOpenOrAreAbsent) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    testing::BuiltMac readable(kMac);
    handHomeToNobody(readable);
    // bare has no files at all, so no guarded folder exists to be refused.
    testing::BuiltMac bare(json{{"files", json::array()}});
    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        // The result tests as false when no access is missing, both for a readable home and for an
        // empty one.
        if (PathUtilities::missingFullDiskAccess(readable.host()))
            return "refused although readable";
        if (PathUtilities::missingFullDiskAccess(bare.host())) return "refused with nothing to try";
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

}  // namespace
}  // namespace tarnwick
