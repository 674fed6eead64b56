// Leftover removal on a simulated Mac: every kind of trace of one vendor that is
// gone, removed as the scan found it, with the whole tree checked afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "BuiltMac.h"
#include "RemoverTestSupport.h"
#include "SampleMacs.h"
#include "TreeSnapshot.h"
#include "core/orphans/OrphanScanner.h"
#include "core/remover/OrphanRemoval.h"
#include "core/remover/RemovalActions.h"
#include "standin/common/SimulatedState.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using testing::BuiltMac;
using testing::promptLog;
using testing::startPromptLog;
using testing::TreeSnapshot;

// Bundle identifier of the vendor whose leftovers every test removes.
const std::string kVendor = testing::kDriftwaveIdentifier;
// Tree-relative paths (no leading slash) of the two state files removal rewrites instead of
// trashing, compared against snapshot keys.
const std::string kKeychain = "Users/alex/Library/Keychains/login.keychain-db";
const std::string kHandlers =
    "Users/alex/Library/Preferences/com.apple.LaunchServices/com.apple.launchservices.secure.plist";

// `extra` replaces whole lists of the description.
nlohmann::json leftoverMac(nlohmann::json extra = nlohmann::json::object()) {
    // Home leftovers, plus traces outside the home, plus a command symlink into the system support
    // folder, a URL scheme bound to the vendor, and a registration of an app in Downloads;
    // together they yield every item kind the first test asks for.
    nlohmann::json mac = testing::driftwaveLeftoversWith(
        {.beyondTheHome = true,
         .more = {
             {"user", "alex"},
             {"symlinks",
              {{{"path", "/usr/local/bin/driftnotes"},
                {"target", "/Library/Application Support/com.driftwave.notes/bin/driftnotes"}}}},
             {"handlerBindings",
              {{{"LSHandlerURLScheme", "driftnotes"}, {"LSHandlerRoleAll", kVendor}}}},
             {"launchServicesRegistrations",
              {{{"path", "/Users/alex/Downloads/Driftwave Notes.app"},
                {"identifier", kVendor},
                {"name", "Driftwave Notes"}}}}}});
    // json::update overwrites each top-level key that extra has and keeps the rest, so
    // {adminPrompt: cancel} adds one setting while a handlerBindings list replaces the built one.
    mac.update(extra);
    return mac;
}

// Failure text only: each group's identifier, then one indented line per item with its kind as a
// number and its path.
std::string describe(const OrphanScanResult& result) {
    std::ostringstream out;
    for (const auto& group : result.groups) {
        out << group.identifier << '\n';
        for (const auto& item : group.items)
            out << "  " << static_cast<int>(item.kind) << ' ' << item.path << '\n';
    }
    return out.str();
}

// Case-insensitive, so a display name like Driftwave Notes matches as well as the lowercase
// identifier.
bool mentionsVendor(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    return lower.find("driftwave") != std::string::npos ||
           lower.find("driftnotes") != std::string::npos;
}

// Every item of the vendor's groups, selected; /Library items need the administrator.
std::vector<OrphanItem> vendorItems(const BuiltMac& mac, const OrphanScanResult& result) {
    std::vector<OrphanItem> items;
    for (const auto& group : result.groups) {
        // A group counts as the vendor's when either its identifier or its display name mentions
        // it.
        if (!mentionsVendor(group.identifier) && !mentionsVendor(group.displayName)) continue;
        // Items are copied, so marking them leaves the scan result untouched.
        for (OrphanItem item : group.items) {
            item.selected = true;
            // The prefix carries the trailing slash and starts at the simulated root, so the
            // user's own Library under Users/alex does not match and stays a user item.
            if (item.path.starts_with(mac.path("/Library/"))) item.requiresAdmin = true;
            items.push_back(item);
        }
    }
    return items;
}

// One line per action marked ok or FAIL with path and detail, then each path the report says still
// lingers; used only in failure messages.
std::string reportText(const RemovalReport& report) {
    std::ostringstream out;
    for (const auto& action : report.actions)
        out << (action.succeeded ? "ok   " : "FAIL ") << action.action << ' ' << action.path
            << " — " << action.detail << '\n';
    for (const auto& path : report.lingeringPaths) out << "lingers " << path << '\n';
    return out.str();
}

bool has(const std::vector<OrphanItem>& items, const std::string& needle) {
    return std::any_of(items.begin(), items.end(), [&](const OrphanItem& i) {
        return i.path.find(needle) != std::string::npos;
    });
}

TEST(OrphanRemoval, RemovesEveryKindOfTraceUnderOnePromptAndTheScanFindsNoneAgain) {
    BuiltMac mac(leftoverMac());
    startPromptLog(mac);
    const OrphanScanResult before = OrphanScanner::scan(mac.host());
    const std::vector<OrphanItem> items = vendorItems(mac, before);
    // The scan may list the support folder itself or the database inside it, so either form is
    // accepted.
    ASSERT_TRUE(has(items, "Application Support/com.driftwave.notes/notes.db") ||
                has(items, "Application Support/com.driftwave.notes"))
        << describe(before);
    for (const auto& needle :
         {kVendor + ".plist", std::string("/Library/Application Support/com.driftwave.notes"),
          std::string("/usr/local/bin/driftnotes")})
        EXPECT_TRUE(has(items, needle)) << needle << '\n' << describe(before);
    // Beyond files, one item of each non-file kind must be present, or the removal below would not
    // cover them.
    for (const auto kind :
         {OrphanItemKind::pkgReceipt, OrphanItemKind::keychainGeneric,
          OrphanItemKind::launchServicesHandler, OrphanItemKind::launchServicesRegistration})
        EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                                [&](const OrphanItem& i) { return i.kind == kind; }))
            << static_cast<int>(kind) << '\n'
            << describe(before);

    const TreeSnapshot tree = TreeSnapshot::take(mac.root());
    const RemovalReport report = SafetyRemover::trashOrphanItems(mac.host(), items, false);
    EXPECT_TRUE(report.allSucceeded()) << reportText(report);
    // All administrator items share one prompt, however many there are.
    EXPECT_EQ(promptLog(mac).size(), 1u);

    // Files moved to the Trash unchanged; the state files of the services changed; nothing else.
    TreeSnapshot expected = tree;
    std::set<std::string> used;
    const TreeSnapshot after = TreeSnapshot::take(mac.root());
    for (const auto& item : items) {
        if (item.kind != OrphanItemKind::file) continue;
        // Strips the root and its separator: with root /tmp/m, /tmp/m/Users/alex/x becomes
        // Users/alex/x, the form snapshot keys take.
        const std::string relative = item.path.substr(mac.root().size() + 1);
        if (item.isSymlink) {  // unlinked, never moved
            expected = expected.withRemoved(relative);
            continue;
        }
        // The Trash renames on a clash ("name 04-39-44.ext"); the one holding the same tree is it.
        const std::string trashFolder = "Users/alex/.Trash/";
        std::string trashed;
        for (const auto& [path, entry] : after.entries()) {
            if (!path.starts_with(trashFolder) ||
                path.find('/', trashFolder.size()) != std::string::npos || used.contains(path))
                continue;
            // A candidate matches when its own entry and every descendant of the original equal
            // the same relative entries under it.
            bool same = entry == tree.at(relative);
            for (const auto& [p, e] : tree.entries())
                if (p.starts_with(relative + "/"))
                    same = same && after.contains(path + p.substr(relative.size())) &&
                           after.at(path + p.substr(relative.size())) == e;
            // The first candidate that matches wins.
            if (same && trashed.empty()) trashed = path;
        }
        // Recorded so a second item with identical content cannot claim the same Trash entry.
        used.insert(trashed);
        expected = expected.withMoved(relative, trashed);
    }
    // Keychain, handler plist, the LaunchServices dv folder and the simulator's own bookkeeping
    // may hold any content afterwards; any other change fails the comparison.
    for (const auto& [path, entry] : after.entries()) {
        const bool stateFile = path == kKeychain || path == kHandlers ||
                               path.find("com.apple.LaunchServices.dv/") != std::string::npos ||
                               path.starts_with("private/var/db/SimulatedMac");
        if (stateFile) expected = expected.withEntry(path, entry);
    }
    const std::string receipt = "private/var/db/receipts/" + kVendor + ".pkg";
    // Forgetting the package deletes its receipt plist and bill of materials outright rather than
    // trashing them.
    expected = expected.withRemoved(receipt + ".plist").withRemoved(receipt + ".bom");
    EXPECT_EQ(TreeSnapshot::differences(expected, after), "");
    // Required separately because the loop above accepts any content for these files, which would
    // also pass if removal never touched them.
    for (const std::string& changed : {kKeychain, kHandlers})
        EXPECT_FALSE(tree.at(changed) == after.at(changed)) << changed;

    // A fresh scan after removal must find nothing left of the vendor.
    const std::vector<OrphanItem> again = vendorItems(mac, OrphanScanner::scan(mac.host()));
    EXPECT_TRUE(again.empty()) << describe(OrphanScanner::scan(mac.host()));
}

TEST(OrphanRemoval, CancelledPromptLeavesSystemItemsAndReceiptsButDoesUserItems) {
    BuiltMac mac(leftoverMac({{"adminPrompt", "cancel"}}));
    startPromptLog(mac);
    const std::vector<OrphanItem> items = vendorItems(mac, OrphanScanner::scan(mac.host()));
    const RemovalReport report = SafetyRemover::trashOrphanItems(mac.host(), items, false);
    EXPECT_FALSE(report.allSucceeded());
    // The prompt is still asked exactly once; cancelling it is what fails the administrator steps.
    EXPECT_EQ(promptLog(mac).size(), 1u);
    std::set<std::string> adminPaths;
    for (const auto& item : items)
        if (item.requiresAdmin) adminPaths.insert(item.path);
    for (const auto& action : report.actions) {
        const bool system = adminPaths.contains(action.path);
        // Receipt actions are named pkg:<id> or carry .pkg in their path and need the
        // administrator even when not under /Library.
        const bool receipt =
            action.path.starts_with("pkg:") || action.path.find(".pkg") != std::string::npos;
        if (system || receipt) {
            EXPECT_FALSE(action.succeeded) << action.path;
            EXPECT_NE(action.detail.find("Administrator authentication canceled by user."),
                      std::string::npos)
                << action.path << ": " << action.detail;
        } else {
            // Every other action, user items included, must still succeed after the cancel.
            EXPECT_TRUE(action.succeeded) << action.path << ": " << action.detail;
        }
    }
    EXPECT_TRUE(
        fs::exists(mac.path("/Library/Application Support/com.driftwave.notes/license.dat")));
    EXPECT_TRUE(fs::exists(mac.path("/private/var/db/receipts/" + kVendor + ".pkg.plist")));
    // The user's preference file is gone, checked through both the tilde path and the home path.
    EXPECT_FALSE(fs::exists(mac.path("~/Library/Preferences/" + kVendor + ".plist")));
    EXPECT_FALSE(fs::exists(mac.host().homePath("Library/Preferences/" + kVendor + ".plist")));
}

TEST(OrphanRemoval, DryRunLeavesTheTreeIdenticalAndReportsEveryItem) {
    BuiltMac mac(leftoverMac());
    startPromptLog(mac);
    const std::vector<OrphanItem> items = vendorItems(mac, OrphanScanner::scan(mac.host()));
    ASSERT_FALSE(items.empty());
    const TreeSnapshot tree = TreeSnapshot::take(mac.root());
    // True asks for a dry run: one reported action per item, no prompt, and no difference in the
    // tree.
    const RemovalReport report = SafetyRemover::trashOrphanItems(mac.host(), items, true);
    EXPECT_EQ(TreeSnapshot::differences(tree, TreeSnapshot::take(mac.root())), "");
    EXPECT_EQ(report.actions.size(), items.size()) << reportText(report);
    EXPECT_TRUE(promptLog(mac).empty());
}

// One entry may bind a scheme to the gone app for one role and to an installed app for
// another: only the gone app's role goes, the entry and the other app's binding stay.
TEST(OrphanRemoval, PruningKeepsOtherApplicationsRolesAndEntries) {
    // One entry binding plain text to the vendor for every role and to another reader for viewing.
    const nlohmann::json shared = {{"LSHandlerContentType", "public.plain-text"},
                                   {"LSHandlerRoleAll", kVendor},
                                   {"LSHandlerRoleViewer", "com.other.reader"}};
    const nlohmann::json other = {{"LSHandlerURLScheme", "mailto"},
                                  {"LSHandlerRoleAll", "com.other.mail"}};
    BuiltMac mac(leftoverMac({{"handlerBindings", {shared, other}}}));
    std::vector<OrphanItem> items = vendorItems(mac, OrphanScanner::scan(mac.host()));
    // Only the handler item is kept, so nothing else the scan found is removed.
    std::erase_if(
        items, [](const OrphanItem& i) { return i.kind != OrphanItemKind::launchServicesHandler; });
    ASSERT_EQ(items.size(), 1u);
    const TreeSnapshot tree = TreeSnapshot::take(mac.root());
    const RemovalReport report = SafetyRemover::trashOrphanItems(mac.host(), items, false);
    EXPECT_TRUE(report.allSucceeded()) << reportText(report);

    const auto handlers = OrphanScanner::readLaunchServicesHandlers(mac.host());
    // Both entries stay: the shared one loses only the vendor's role, and the other app's entry is
    // untouched.
    ASSERT_EQ(handlers.entries.size(), 2u);
    const PlistNode& kept = handlers.entries[0];
    EXPECT_EQ(kept["LSHandlerContentType"].string(), "public.plain-text");
    EXPECT_EQ(kept["LSHandlerRoleViewer"].string(), "com.other.reader");
    // The vendor's role key is no longer present as a string in the kept entry.
    EXPECT_FALSE(kept["LSHandlerRoleAll"].string());
    EXPECT_EQ(handlers.entries[1]["LSHandlerURLScheme"].string(), "mailto");
    EXPECT_EQ(handlers.entries[1]["LSHandlerRoleAll"].string(), "com.other.mail");

    // Only the handler file changed.
    const TreeSnapshot after = TreeSnapshot::take(mac.root());
    // The handler plist may hold anything afterwards, and so may the simulator's bookkeeping; any
    // other change fails.
    TreeSnapshot expected = tree.withEntry(kHandlers, after.at(kHandlers));
    for (const auto& [path, entry] : after.entries())
        if (path.starts_with("private/var/db/SimulatedMac"))
            expected = expected.withEntry(path, entry);
    EXPECT_EQ(TreeSnapshot::differences(expected, after), "");
}

// Flushing deletes the whole domain: moving only the lock file beside the
// preferences file must leave the domain and its file alone.
TEST(OrphanRemoval, MovingOnlyThePreferencesLockFileFlushesNothing) {
    const std::string preferences = "~/Library/Preferences/" + kVendor;
    // Adds an empty lock file beside the vendor's preferences file, which the description already
    // holds.
    BuiltMac mac(
        leftoverMac({{"files", {{{"path", preferences + ".plist.lockfile"}, {"content", ""}}}}}));
    // Built by hand with only kind, path and selection, as a plain file item with no domain
    // payload.
    OrphanItem lockFile;
    lockFile.kind = OrphanItemKind::file;
    lockFile.path = mac.host().homePath("Library/Preferences/" + kVendor + ".plist.lockfile");
    lockFile.selected = true;
    const std::string relative = lockFile.path.substr(mac.root().size() + 1);
    const TreeSnapshot tree = TreeSnapshot::take(mac.root());

    const RemovalReport report = SafetyRemover::trashOrphanItems(mac.host(), {lockFile}, false);
    ASSERT_EQ(report.actions.size(), 1u) << reportText(report);
    // The action must be a plain move to the Trash, not a flush of the preferences domain.
    EXPECT_EQ(report.actions.front().action, SafetyRemover::kActionMoveToTrash);
    EXPECT_TRUE(report.actions.front().succeeded) << reportText(report);

    const TreeSnapshot after = TreeSnapshot::take(mac.root());
    // No name clashes in the Trash here, so the lock file keeps its name there, and the
    // preferences file stays put.
    TreeSnapshot expected =
        tree.withMoved(relative, "Users/alex/.Trash/" + kVendor + ".plist.lockfile");
    for (const auto& [path, entry] : after.entries())
        if (path.starts_with("private/var/db/SimulatedMac"))
            expected = expected.withEntry(path, entry);
    EXPECT_EQ(TreeSnapshot::differences(expected, after), "");
}

// One administrator receipt item per identifier, its path the identifier behind pkg:, so
// com.apple.pkg.X becomes pkg:com.apple.pkg.X.
std::vector<OrphanItem> receiptItems(const std::vector<std::string>& ids) {
    std::vector<OrphanItem> items;
    for (const std::string& id : ids) {
        OrphanItem item;
        item.kind = OrphanItemKind::pkgReceipt;
        item.path = "pkg:" + id;
        item.requiresAdmin = true;
        item.payload[OrphanPayloadKey::pkgID] = id;
        items.push_back(item);
    }
    return items;
}

TEST(OrphanRemoval, AnAppleReceiptIsRefusedBeforeAnyPrompt) {
    BuiltMac mac(leftoverMac());
    startPromptLog(mac);
    const TreeSnapshot tree = TreeSnapshot::take(mac.root());
    const RemovalReport report =
        SafetyRemover::trashOrphanItems(mac.host(), receiptItems({"com.apple.pkg.X"}), false);
    ASSERT_EQ(report.actions.size(), 1u) << reportText(report);
    EXPECT_FALSE(report.actions.front().succeeded);
    // The refusal comes before the administrator is asked, so the prompt log stays empty.
    EXPECT_TRUE(promptLog(mac).empty());
    EXPECT_EQ(TreeSnapshot::differences(tree, TreeSnapshot::take(mac.root())), "");
}

TEST(OrphanRemoval, HostileReceiptIdsAreTakenLiterallyAndRunNothing) {
    BuiltMac mac(leftoverMac());
    // Whatever an identifier would run leaves its mark here, in the test's own folder.
    const std::string canary = mac.root() + "/canary";
    const RemovalReport report = SafetyRemover::trashOrphanItems(
        mac.host(),
        receiptItems({"x'; touch " + canary + "; '", "$(touch " + canary + ")",
                      "`touch " + canary + "`", "a\ntouch " + canary, "-rf"}),
        false);
    // Each identifier still produces its own action.
    EXPECT_EQ(report.actions.size(), 5u) << reportText(report);
    // No shell ran any part of an identifier.
    EXPECT_FALSE(fs::exists(canary));
    // The option-like identifier removed nothing; the vendor's real receipt is still there.
    EXPECT_TRUE(fs::exists(mac.path("/private/var/db/receipts/" + kVendor + ".pkg.plist")));
}

}  // namespace
}  // namespace tarnwick
