#include <gtest/gtest.h>

#include <unordered_set>

#include "core/records/UninstallRecords.h"

namespace tarnwick {
namespace {

TEST(UninstallRecords, BlockersWithIdenticalFieldsAreDistinctValues) {
    UninstallBlocker a(BlockerKind::kernelExtension, "t", "d", std::string("/x"));
    UninstallBlocker b(BlockerKind::kernelExtension, "t", "d", std::string("/x"));
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
    UninstallBlocker copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(std::hash<UninstallBlocker>{}(copy), std::hash<UninstallBlocker>{}(a));
}

TEST(UninstallRecords, ActionLogsGetFreshIds) {
    ItemActionLog a("/p", "Move to Trash", true, "ok");
    ItemActionLog b("/p", "Move to Trash", true, "ok");
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id.toString().size(), 36u);
    EXPECT_EQ(a.id.toString()[14], '4');  // version 4
}

TEST(UninstallRecords, ArtifactIdentityIsPathButEqualityIsMemberwise) {
    DiscoveredArtifact a{.path = "/Users/a/Library/Caches/x", .sizeBytes = 10, .selected = true};
    DiscoveredArtifact b = a;
    b.selected = false;
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    std::unordered_set<DiscoveredArtifact> set{a, b};
    EXPECT_EQ(set.size(), 2u);
}

TEST(UninstallRecords, PlanTotalCountsUnselectedArtifacts) {
    UninstallPlan plan;
    EXPECT_EQ(plan.totalBytes(), 0);
    EXPECT_FALSE(plan.hasBlockers());
    plan.artifacts.push_back({.path = "/a", .sizeBytes = 100, .selected = true});
    plan.artifacts.push_back({.path = "/b", .sizeBytes = 23, .selected = false});
    EXPECT_EQ(plan.totalBytes(), 123);
    plan.blockers.emplace_back(BlockerKind::mdmProfile, "t", "d");
    EXPECT_TRUE(plan.hasBlockers());
}

TEST(UninstallRecords, ReportSucceedsOnlyWithoutFailuresOrLeftovers) {
    RemovalReport report;
    EXPECT_TRUE(report.allSucceeded());  // empty report
    report.actions.emplace_back("/a", "Move to Trash", true, "Moved to Trash (a)");
    EXPECT_TRUE(report.allSucceeded());
    report.lingeringPaths.push_back("/a");
    EXPECT_FALSE(report.allSucceeded());
    report.lingeringPaths.clear();
    report.lingeringProcesses.push_back({42, "/Applications/A.app/Contents/MacOS/A"});
    EXPECT_FALSE(report.allSucceeded());
    report.lingeringProcesses.clear();
    report.actions.emplace_back("/b", "Move to Trash", false, "denied");
    EXPECT_FALSE(report.allSucceeded());
}

}  // namespace
}  // namespace tarnwick
