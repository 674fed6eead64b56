// Receipts of packages installed "for me only", which a Mac keeps in the home
// (pkgutil's volume "~"): found by the leftover scan like the system's, and
// forgotten by the user on the home's volume alone, with no administrator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "RemoverTestSupport.h"
#include "TreeSnapshot.h"
#include "core/gate/Effects.h"
#include "core/orphans/OrphanScanner.h"
#include "core/remover/OrphanRemoval.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using testing::BuiltMac;
using testing::TreeSnapshot;

const std::string kGone = "com.driftwave.notes.pkg";
const std::string kHomeReceipts = "Users/alex/Library/Receipts/";

// A gone vendor's receipt in the home (and one of the same name on "/"), and two
// home receipts of an installed application: one named after it, one that only
// its file list ties to it (installed in ~/Applications, listed relative to it).
nlohmann::json homeReceiptsMac() {
    return {{"user", "alex"},
            {"apps",
             {{{"path", "~/Applications/Keeper.app"},
               {"info", {{"CFBundleIdentifier", "com.keepersoft.keeper"}}}}}},
            {"propertyLists",
             {{{"path", "~/Library/Preferences/com.driftwave.notes.plist"},
               {"value", {{"Theme", "dark"}}}}}},
            {"receipts",
             {{{"id", kGone}, {"volume", "~"}, {"files", {"~/Applications/Driftwave Notes.app"}}},
              {{"id", kGone}, {"files", {"/Applications/Driftwave Notes.app"}}},
              {{"id", "com.keepersoft.keeper.pkg"},
               {"volume", "~"},
               {"location", "Applications"},
               {"files", {"~/Applications/Keeper.app"}}},
              {{"id", "net.bundlewright.suite-installer"},
               {"volume", "~"},
               {"location", "Applications"},
               {"files", {"~/Applications/Keeper.app"}}}}}};
}

std::vector<OrphanItem> allItems(const OrphanScanResult& result) {
    std::vector<OrphanItem> items;
    for (const auto& group : result.groups)
        for (const auto& item : group.items) items.push_back(item);
    return items;
}

std::string describe(const OrphanScanResult& result) {
    std::ostringstream out;
    for (const auto& group : result.groups) {
        out << group.identifier << '\n';
        for (const auto& item : group.items)
            out << "  " << item.path << " (" << item.locationLabel << ")\n";
    }
    return out.str();
}

std::string reportText(const RemovalReport& report) {
    std::ostringstream out;
    for (const auto& action : report.actions)
        out << (action.succeeded ? "ok   " : "FAIL ") << action.action << ' ' << action.path
            << " — " << action.detail << '\n';
    return out.str();
}

const OrphanItem* findItem(const std::vector<OrphanItem>& items, const std::string& path) {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const OrphanItem& item) { return item.path == path; });
    return found == items.end() ? nullptr : &*found;
}

TEST(HomeReceipts, TheScanReportsAGoneVendorsHomeReceiptAndNoneOfAnInstalledApp) {
    BuiltMac mac(homeReceiptsMac());
    const OrphanScanResult result = OrphanScanner::scan(mac.host());
    const auto items = allItems(result);

    const OrphanItem* home = findItem(items, "pkg:~/" + kGone);
    ASSERT_NE(home, nullptr) << describe(result);
    EXPECT_EQ(home->kind, OrphanItemKind::pkgReceipt);
    EXPECT_FALSE(home->requiresAdmin);
    EXPECT_EQ(home->locationLabel, "~/Library/Receipts");
    EXPECT_EQ(home->displayTitle, kGone);
    EXPECT_EQ(home->payload.at(OrphanPayloadKey::pkgID), kGone);
    EXPECT_EQ(home->payload.at(OrphanPayloadKey::receiptVolume), "~");
    // Sized from its own two files, like a receipt of the system.
    struct stat plist {};
    ASSERT_EQ(::stat((mac / (kHomeReceipts + kGone + ".plist")).c_str(), &plist), 0);
    EXPECT_GE(home->sizeBytes, plist.st_blocks * 512);

    const OrphanItem* system = findItem(items, "pkg:" + kGone);
    ASSERT_NE(system, nullptr) << describe(result);
    EXPECT_TRUE(system->requiresAdmin);
    EXPECT_EQ(system->locationLabel, "/private/var/db/receipts");

    // The same group logic: both receipts join the vendor's preferences file.
    const auto group =
        std::find_if(result.groups.begin(), result.groups.end(),
                     [](const OrphanGroup& g) { return g.identifier == "com.driftwave"; });
    ASSERT_NE(group, result.groups.end()) << describe(result);
    EXPECT_EQ(group->items.size(), 3u) << describe(result);

    // The installed application's receipts, by its identifier or by its file list.
    for (const auto& item : items) {
        EXPECT_EQ(item.path.find("keeper"), std::string::npos) << describe(result);
        EXPECT_EQ(item.path.find("bundlewright"), std::string::npos) << describe(result);
    }
}

// What the user chose is forgotten on the home's volume, as the user: the
// system's receipt of the same name stays, no prompt is shown, and nothing else
// on the Mac or beside it changes.
TEST(HomeReceipts, TheUserForgetsAHomeReceiptOnTheHomeVolumeOnly) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    BuiltMac mac(homeReceiptsMac());
    testing::startPromptLog(mac);
    const auto items = allItems(OrphanScanner::scan(mac.host()));
    const OrphanItem* found = findItem(items, "pkg:~/" + kGone);
    ASSERT_NE(found, nullptr);
    OrphanItem home = *found;
    home.selected = true;

    // The user's home is the user's; the system's receipts stay root's.
    testing::changeOwnerTree(mac.host().home, testing::kNobodyUid, testing::kNobodyGid);
    testing::writeText(mac.scratch() / "canary/file", "canary");
    ::chmod((mac.scratch() / "canary/file").c_str(), 0640);
    const auto outside = TreeSnapshot::take(mac.scratch().path()).withRemoved("mac");
    const auto before = TreeSnapshot::take(mac.root());

    const auto dryRun = SafetyRemover::trashOrphanItems(mac.host(), {home}, true);
    ASSERT_EQ(dryRun.actions.size(), 1u);
    EXPECT_EQ(dryRun.actions[0].action, "Dry-Run pkgutil --forget");
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");

    const auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        const RemovalReport report = SafetyRemover::trashOrphanItems(mac.host(), {home}, false);
        if (report.actions.size() != 1 || !report.allSucceeded() ||
            report.actions[0].action != "pkgutil --forget" ||
            report.actions[0].detail != "Forgot receipt " + kGone ||
            report.verifiedAbsentCount != 1)
            return reportText(report);
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
    EXPECT_TRUE(testing::promptLog(mac).empty());

    const TreeSnapshot expected = before.withRemoved(kHomeReceipts + kGone + ".plist")
                                      .withRemoved(kHomeReceipts + kGone + ".bom");
    EXPECT_EQ(TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root())), "");
    EXPECT_EQ(TreeSnapshot::differences(
                  outside, TreeSnapshot::take(mac.scratch().path()).withRemoved("mac")),
              "");

    // A rescan no longer finds it; the system's receipt is still there to forget.
    const auto again = allItems(OrphanScanner::scan(mac.host()));
    EXPECT_EQ(findItem(again, "pkg:~/" + kGone), nullptr);
    EXPECT_NE(findItem(again, "pkg:" + kGone), nullptr);
}

TEST(HomeReceipts, AHostileIdentifierIsRefusedAndRunsNothing) {
    BuiltMac mac(homeReceiptsMac());
    testing::startPromptLog(mac);
    const std::string canary = mac.scratch() / "canary";
    const std::vector<std::string> hostile = {"-rf",
                                              "--volume",
                                              "com.apple.pkg.Safari",
                                              "x'; touch " + canary + "; '",
                                              "$(touch " + canary + ")",
                                              "a\ntouch " + canary,
                                              "../../" + kGone,
                                              "com.x y",
                                              ""};
    std::vector<OrphanItem> items;
    for (const std::string& id : hostile) {
        OrphanItem item;
        item.kind = OrphanItemKind::pkgReceipt;
        item.path = "pkg:~/" + id;
        item.payload = {{OrphanPayloadKey::pkgID, id}, {OrphanPayloadKey::receiptVolume, "~"}};
        items.push_back(item);
    }
    const auto before = TreeSnapshot::take(mac.root());
    const RemovalReport report = SafetyRemover::trashOrphanItems(mac.host(), items, false);
    ASSERT_EQ(report.actions.size(), hostile.size()) << reportText(report);
    for (const auto& line : report.actions) {
        EXPECT_FALSE(line.succeeded) << line.path;
        EXPECT_EQ(line.action, "Safety Check") << line.path;
    }
    EXPECT_FALSE(fs::exists(canary));
    EXPECT_TRUE(testing::promptLog(mac).empty());
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");

    // The gate refuses them on its own, whoever asks.
    gate::Gate gate(mac.host(), {});
    for (const std::string& id : hostile) {
        const gate::ToolRun run = gate.effects().forgetHomeReceipt(id);
        EXPECT_TRUE(run.refused()) << id;
    }
    EXPECT_FALSE(fs::exists(canary));
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

}  // namespace
}  // namespace tarnwick
