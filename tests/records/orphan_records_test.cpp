#include <gtest/gtest.h>

#include "core/records/OrphanRecords.h"

namespace tarnwick {
namespace {

OrphanItem fileItem(std::string path, std::int64_t size, bool selected = false,
                    bool admin = false) {
    return OrphanItem{.path = std::move(path),
                      .locationLabel = "~/Library/Caches",
                      .sizeBytes = size,
                      .requiresAdmin = admin,
                      .matchedBy = "m",
                      .selected = selected};
}

TEST(OrphanRecords, ConfidenceTextFollowsItemCount) {
    EXPECT_EQ(orphanConfidenceText(1), "Review (1 trace)");
    EXPECT_EQ(orphanConfidenceText(2), "High (2 traces)");
    EXPECT_EQ(orphanConfidenceText(12), "High (12 traces)");
}

TEST(OrphanRecords, GroupAndResultTotals) {
    OrphanGroup group{"com.vendor",
                      "Vendor",
                      orphanConfidenceText(2),
                      {fileItem("/a", 10), fileItem("/b", 5, false, true)}};
    EXPECT_EQ(group.totalBytes(), 15);
    EXPECT_EQ(group.selectedBytes(), 0);
    EXPECT_TRUE(group.hasAdminItems());
    group.items[1].selected = true;
    EXPECT_EQ(group.selectedBytes(), 5);

    OrphanScanResult empty;
    EXPECT_EQ(empty.totalBytes(), 0);
    OrphanScanResult result{{group, group}, 3, {}};
    EXPECT_EQ(result.totalBytes(), 30);
}

TEST(OrphanRecords, LabelAbbreviatesHomeOrUsesDisplayTitle) {
    Host host{.root = "/sim", .home = "/sim/Users/alex"};
    EXPECT_EQ(fileItem("/sim/Users/alex/Library/Caches/x", 1).labelForDisplay(host),
              "~/Library/Caches/x");
    EXPECT_EQ(fileItem("/sim/Users/alex", 1).labelForDisplay(host), "~");
    EXPECT_EQ(fileItem("/sim/Users/alexander/x", 1).labelForDisplay(host),
              "/sim/Users/alexander/x");
    OrphanItem receipt{.path = "pkg:com.vendor.pkg",
                       .kind = OrphanItemKind::pkgReceipt,
                       .displayTitle = "com.vendor.pkg",
                       .payload = {{"pkgID", "com.vendor.pkg"}}};
    EXPECT_EQ(receipt.labelForDisplay(host), "com.vendor.pkg");
}

TEST(OrphanRecords, EqualityCoversSelectionAndPayloadRegardlessOfOrder) {
    OrphanItem a = fileItem("/a", 1);
    OrphanItem b = a;
    b.selected = true;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());

    OrphanItem p1{.path = "lsreg:com.vendor", .kind = OrphanItemKind::launchServicesRegistration};
    OrphanItem p2 = p1;
    p1.payload.emplace("count", "2");
    p1.payload.emplace("pathsJSON", "[]");
    p2.payload.emplace("pathsJSON", "[]");
    p2.payload.emplace("count", "2");
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(std::hash<OrphanItem>{}(p1), std::hash<OrphanItem>{}(p2));
}

TEST(OrphanRecords, KindRawValues) {
    EXPECT_EQ(fromRawValue<OrphanItemKind>("File / Folder"), OrphanItemKind::file);
    EXPECT_EQ(fromRawValue<OrphanItemKind>("file"), std::nullopt);
    EXPECT_EQ(rawValue(OrphanItemKind::launchServicesRegistration), "LaunchServices Cache");
    for (auto c : allCases<OrphanItemKind>())
        EXPECT_EQ(fromRawValue<OrphanItemKind>(rawValue(c)), c);
}

}  // namespace
}  // namespace tarnwick
