// The administrator batch of a leftover removal, on simulated Macs with the
// osascript stand-in holding root: every value reaches the privileged script as
// an argument and is taken literally, launch items are unloaded before they
// move, clashing names stay apart, and nothing is moved off its volume.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "RemoverTestSupport.h"
#include "TreeSnapshot.h"
#include "core/remover/AdminOrphanBatch.h"
#include "core/remover/OrphanRemoval.h"
#include "core/system/CommandRunner.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using testing::BuiltMac;
using testing::kNobodyGid;
using testing::kNobodyUid;
using testing::TreeSnapshot;

// The path is relative to the Mac's root and ends with a slash, so an item's name can be appended
// directly.
const std::string kTrash = "Users/alex/.Trash/";
// An approved batch must change this log; the last check of the first test compares its entry
// before and after.
const std::string kPromptLog = "private/var/db/SimulatedMac/AdminPrompts.log";

// A file-kind item of size 4. requiresAdmin keeps its default, so whether elevation is needed
// comes from the item's real ownership unless a test sets it.
OrphanItem fileItem(const std::string& path) {
    OrphanItem item;
    item.kind = OrphanItemKind::file;
    item.path = path;
    item.sizeBytes = 4;
    return item;
}

// A receipt always asks for elevation. Its id travels in the payload, and "pkg:" plus the id
// serves as the path shown in report lines.
OrphanItem receiptItem(const std::string& id) {
    OrphanItem item;
    item.kind = OrphanItemKind::pkgReceipt;
    item.path = "pkg:" + id;
    item.requiresAdmin = true;
    item.payload[OrphanPayloadKey::pkgID] = id;
    return item;
}

// One line per action, marked ok or FAIL, used only to explain failures.
std::string reportText(const std::vector<ItemActionLog>& actions) {
    std::ostringstream out;
    for (const auto& action : actions)
        out << (action.succeeded ? "ok   " : "FAIL ") << action.action << " " << action.path
            << " — " << action.detail << '\n';
    return out.str();
}

// The Trash name a successful elevated move reports.
std::string trashedName(const ItemActionLog& line) {
    // For example, "Moved to Trash with admin privileges (glob *)" gives "glob *". A failed line,
    // or any other text, gives an empty string, which never equals a real name.
    const std::string lead = "Moved to Trash with admin privileges (";
    if (!line.succeeded || !line.detail.starts_with(lead) || !line.detail.ends_with(")")) return {};
    // The start skips the lead text, and the length drops both the lead and the closing
    // parenthesis.
    return line.detail.substr(lead.size(), line.detail.size() - lead.size() - 1);
}

// The prompt log and the stand-ins' state files change with every approved batch.
TreeSnapshot withServiceState(TreeSnapshot expected, const TreeSnapshot& after) {
    // Every entry under SimulatedMac is copied from after into the expectation, so the prompt log
    // and job state never count as differences while all other paths still must match. Both
    // snapshots must be of the same root.
    for (const auto& [path, entry] : after.entries())
        if (path.starts_with("private/var/db/SimulatedMac/"))
            expected = expected.withEntry(path, entry);
    return expected;
}

// A folder nobody may write into but anyone may enter: the working folder of
// the removal, where a command smuggled in by a name would leave its file.
std::string canaryFolder(const BuiltMac& mac) {
    // The folder lies in the test's scratch area, beside the Mac rather than inside it.
    const std::string folder = mac.scratch() / "cwd";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    return folder;
}

bool isEmptyFolder(const std::string& folder) {
    return fs::is_empty(folder);
}

// Any of these, if a shell or script evaluated it, would run touch pwned, expand a glob, or act as
// an option. Whatever such a command made would land in the working folder.
const std::vector<std::string> kHostileNames{"Quote's \"Double\"",
                                             "$(touch pwned)",
                                             "`touch pwned`",
                                             "new\nline",
                                             "-rf",
                                             "x'; touch pwned; '",
                                             "semi;colon && touch pwned | cat",
                                             "glob *"};

TEST(AdminOrphanBatch, HostileNamesReachTheScriptAsArgumentsAndMoveExactly) {
    TARNWICK_REQUIRE(testing::setuidRootUnavailable());
    nlohmann::json files = nlohmann::json::array();
    for (const auto& name : kHostileNames)
        files.push_back(
            {{"path", "/Library/Application Support/" + name + "/data.bin"}, {"content", name}});
    BuiltMac mac(nlohmann::json{
        {"files", files},
        {"receipts", {{{"id", "com.hostile.pkg.tool"}, {"files", {"/usr/local/bin/tool"}}}}}});
    // The Application Support folders stay root's, so the user's own rights send every folder to
    // the batch.
    testing::prepareForUnprivilegedUser(mac);
    // Counting starts only now, so the size check later sees just this removal's prompts.
    testing::startPromptLog(mac);
    const std::string cwd = canaryFolder(mac);
    const TreeSnapshot before = TreeSnapshot::take(mac.root());

    std::vector<OrphanItem> items;
    // Items name the folders, not data.bin inside them, so the whole folder moves under the
    // hostile name.
    for (const auto& name : kHostileNames)
        items.push_back(fileItem(mac.path("/Library/Application Support/" + name)));
    // The receipt is appended last, which is why report.actions.back() is its line.
    items.push_back(receiptItem("com.hostile.pkg.tool"));

    // Root's folders: the rights of the user alone send every file to the batch.
    const auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        // The working folder is the canary folder, so a command run by a name would write there.
        if (::chdir(cwd.c_str()) != 0) return "cannot enter " + cwd;
        const RemovalReport report = SafetyRemover::trashOrphanItems(mac.host(), items, false);
        if (report.actions.size() != items.size())
            return "one line per item expected:\n" + reportText(report.actions);
        // Lines keep item order, so line i must be the move of name i, with the Trash name equal
        // to it byte for byte.
        for (std::size_t i = 0; i < kHostileNames.size(); ++i)
            if (report.actions[i].action != "Move to Trash (Admin)" ||
                trashedName(report.actions[i]) != kHostileNames[i])
                return "not moved as itself:\n" + reportText(report.actions);
        const ItemActionLog& receipt = report.actions.back();
        if (!receipt.succeeded || receipt.detail != "Forgot receipt com.hostile.pkg.tool")
            return "receipt not forgotten:\n" + reportText(report.actions);
        // All nine items, the eight folders and the receipt, must be verified absent, with nothing
        // lingering.
        if (report.verifiedAbsentCount != static_cast<int>(items.size()) ||
            !report.lingeringPaths.empty())
            return "not verified:\n" + reportText(report.actions);
        return {};
    });
    ASSERT_TRUE(outcome.passed) << outcome.message;

    // One prompt for all nine items: the file moves and the receipt are elevated together in a
    // single batch.
    EXPECT_EQ(testing::promptLog(mac).size(), 1u);
    // An empty folder shows that no touch command ran from any name.
    EXPECT_TRUE(isEmptyFolder(cwd));
    const TreeSnapshot after = TreeSnapshot::take(mac.root());
    // Forgetting the receipt removes its plist and bom; every hostile folder moves into the Trash
    // under its own name.
    TreeSnapshot expected = before.withRemoved("private/var/db/receipts/com.hostile.pkg.tool.plist")
                                .withRemoved("private/var/db/receipts/com.hostile.pkg.tool.bom");
    for (const auto& name : kHostileNames)
        expected = expected.withMoved("Library/Application Support/" + name, kTrash + name);
    EXPECT_EQ(TreeSnapshot::differences(withServiceState(expected, after), after), "");
    // withServiceState hides the prompt log's change, so this separately proves that an approved
    // prompt was recorded.
    EXPECT_FALSE(before.at(kPromptLog) == after.at(kPromptLog));
}

// A receipt identifier that is not a plain one never reaches a prompt, whether
// it comes through the leftover removal or straight to the batch.
TEST(AdminOrphanBatch, InvalidReceiptIdsAreRefusedBeforeAnyPrompt) {
    // This test needs no setuid copy or user switch: each refusal must happen before any prompt,
    // running as the test process itself.
    BuiltMac mac(nlohmann::json{{"receipts", {{{"id", "com.hostile.pkg.tool"}}}}});
    testing::startPromptLog(mac);
    const TreeSnapshot before = TreeSnapshot::take(mac.root());
    // Quoting, substitution, a newline, a trailing quote, option-like ids, an embedded space, an
    // Apple receipt and an empty id. Each must fail validation.
    const std::vector<std::string> ids{"x'; touch pwned; '",
                                       "$(touch pwned)",
                                       "`touch pwned`",
                                       "com.hostile.pkg.tool\ntouch pwned",
                                       "com.hostile.pkg.tool\"",
                                       "-rf",
                                       "--forget",
                                       "com.hostile.pkg.tool tool",
                                       "com.apple.pkg.Safari",
                                       ""};
    std::vector<OrphanItem> items;
    for (const auto& id : ids) items.push_back(receiptItem(id));

    // Through the leftover removal, every id stops at the Safety Check with the same text.
    const RemovalReport report = SafetyRemover::trashOrphanItems(mac.host(), items, false);
    ASSERT_EQ(report.actions.size(), ids.size()) << reportText(report.actions);
    for (const auto& line : report.actions) {
        EXPECT_EQ(line.action, "Safety Check") << line.path;
        EXPECT_FALSE(line.succeeded) << line.path;
        EXPECT_EQ(line.detail, "Refusing unsafe or protected package receipt ID") << line.path;
    }

    // The file list is empty, so only the receipts reach the batch. The batch checks each id
    // itself and reports under the pkgutil action.
    const auto batch = SafetyRemover::executeAdminOrphanBatch(mac.host(), {}, items);
    ASSERT_EQ(batch.pkgLogs.size(), ids.size());
    for (const auto& line : batch.pkgLogs) {
        EXPECT_EQ(line.action, "pkgutil --forget") << line.path;
        EXPECT_FALSE(line.succeeded) << line.path;
        EXPECT_EQ(line.detail, "Unsafe or protected package receipt ID") << line.path;
    }
    // Neither path showed a prompt or changed the Mac.
    EXPECT_TRUE(testing::promptLog(mac).empty());
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

// Whether launchctl, asked as the user, still lists the job.
bool loaded(const BuiltMac& mac, const std::string& target) {
    // Runs the Mac's own launchctl as the calling process. Exit code 0 means the target is still
    // listed; 10 is the time limit.
    return CommandRunner::run(mac.path("/bin/launchctl"), {"print", target}, 10).exitCode == 0;
}

TEST(AdminOrphanBatch, LaunchItemsAreUnloadedBeforeTheyMove) {
    TARNWICK_REQUIRE(testing::setuidRootUnavailable());
    BuiltMac mac(nlohmann::json{{"launchJobs",
                                 {{{"label", "com.vendor.helperd"},
                                   {"scope", "daemons"},
                                   {"program", "/Library/PrivilegedHelperTools/com.vendor.helperd"},
                                   {"loaded", true}},
                                  {{"label", "com.vendor.agent"},
                                   {"scope", "agents"},
                                   {"program", "/Library/Application Support/com.vendor/agent"},
                                   {"loaded", true}}}}});
    testing::prepareForUnprivilegedUser(mac);
    const TreeSnapshot before = TreeSnapshot::take(mac.root());
    // The items are the two jobs' plist files, under the folders that match each job's scope.
    const std::vector<OrphanItem> items{
        fileItem(mac.path("/Library/LaunchDaemons/com.vendor.helperd.plist")),
        fileItem(mac.path("/Library/LaunchAgents/com.vendor.agent.plist"))};
    // The agent's domain is the GUI session of the user the child runs as: with uid 65534 this
    // gives "gui/65534/com.vendor.agent".
    const std::string agent = "gui/" + std::to_string(kNobodyUid) + "/com.vendor.agent";

    const auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        // Both jobs must be listed at the start, so that the checks after the move show an unload
        // rather than a job that was never loaded.
        if (!loaded(mac, "system/com.vendor.helperd") || !loaded(mac, agent))
            return "jobs not loaded at the start";
        const RemovalReport report = SafetyRemover::trashOrphanItems(mac.host(), items, false);
        if (!report.allSucceeded() || report.actions.size() != 2 ||
            trashedName(report.actions[0]) != "com.vendor.helperd.plist" ||
            trashedName(report.actions[1]) != "com.vendor.agent.plist")
            return "not moved:\n" + reportText(report.actions);
        // The files moved and neither job is listed any more, so the batch unloaded both.
        if (loaded(mac, "system/com.vendor.helperd")) return "the daemon is still loaded";
        if (loaded(mac, agent)) return "the agent is still loaded";
        return {};
    });
    ASSERT_TRUE(outcome.passed) << outcome.message;

    const TreeSnapshot after = TreeSnapshot::take(mac.root());
    const TreeSnapshot expected = before
                                      .withMoved("Library/LaunchDaemons/com.vendor.helperd.plist",
                                                 kTrash + "com.vendor.helperd.plist")
                                      .withMoved("Library/LaunchAgents/com.vendor.agent.plist",
                                                 kTrash + "com.vendor.agent.plist");
    EXPECT_EQ(TreeSnapshot::differences(withServiceState(expected, after), after), "");
}

// Two items of one name, and a third of that name already in the Trash: three
// names, each with its own content.
TEST(AdminOrphanBatch, ItemsOfOneNameGetTheirOwnTrashNames) {
    TARNWICK_REQUIRE(testing::setuidRootUnavailable());
    // Two sources share the name com.vendor.helper, and a third item of that name already sits in
    // the Trash, so plain names would collide twice.
    BuiltMac mac(nlohmann::json{
        {"files",
         {{{"path", "/Library/Application Support/com.vendor.suite/com.vendor.helper"},
           {"content", "first"}},
          {{"path", "/Library/PrivilegedHelperTools/com.vendor.helper"},
           {"content", "second, longer"}},
          {{"path", "~/.Trash/com.vendor.helper"}, {"content", "already trashed"}}}}});
    testing::prepareForUnprivilegedUser(mac);
    testing::startPromptLog(mac);
    const TreeSnapshot before = TreeSnapshot::take(mac.root());
    const std::vector<std::string> sources{
        "Library/Application Support/com.vendor.suite/com.vendor.helper",
        "Library/PrivilegedHelperTools/com.vendor.helper"};
    std::vector<OrphanItem> items;
    for (const auto& source : sources) items.push_back(fileItem(mac / source));

    const auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        const RemovalReport report = SafetyRemover::trashOrphanItems(mac.host(), items, false);
        if (!report.allSucceeded() || report.actions.size() != 2) return reportText(report.actions);
        const std::string first = trashedName(report.actions[0]);
        const std::string second = trashedName(report.actions[1]);
        // The Trash names must differ from each other and from the name already taken in the
        // Trash.
        if (first == second || first == "com.vendor.helper" || second == "com.vendor.helper")
            return "clashing Trash names:\n" + reportText(report.actions);
        return {};
    });
    ASSERT_TRUE(outcome.passed) << outcome.message;
    // Both clashing items still share one prompt.
    EXPECT_EQ(testing::promptLog(mac).size(), 1u);

    // Each source is found, byte for byte, under a Trash name of its own.
    const TreeSnapshot after = TreeSnapshot::take(mac.root());
    // Trash names are chosen by the remover, so each source is matched by content. For a source, a
    // Trash path that is new, not yet claimed, and equal in hash and size qualifies; "first" (5
    // bytes) and "second, longer" (14 bytes) cannot be confused.
    TreeSnapshot expected = before;
    std::set<std::string> taken;
    for (const auto& source : sources) {
        std::string found;
        for (const auto& [path, entry] : after.entries())
            if (path.starts_with(kTrash) && !before.contains(path) && !taken.contains(path) &&
                entry.contentHash == before.at(source).contentHash &&
                entry.size == before.at(source).size)
                found = path;
        ASSERT_FALSE(found.empty()) << source;
        taken.insert(found);
        expected = expected.withMoved(source, found);
    }
    EXPECT_EQ(TreeSnapshot::differences(withServiceState(expected, after), after), "");
}

// A volume mounted inside the Mac: neither the mounted folder nor anything on
// it goes near the prompt, and the items beside it still move.
TEST(AdminOrphanBatch, ItemsOnAnotherVolumeAreRefusedBeforeThePrompt) {
    // The mount needs a private mount namespace; the test runs only where the macro allows.
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    // The empty directory becomes the mount point; the cache folder beside it stays on the Mac's
    // own volume.
    BuiltMac mac(nlohmann::json{
        {"directories", {{{"path", "/Library/Application Support/com.vendor.disk"}}}},
        {"files", {{{"path", "/Library/Caches/com.vendor.disk/cache.db"}, {"content", "cache"}}}}});
    testing::startPromptLog(mac);
    const std::string mounted = mac.path("/Library/Application Support/com.vendor.disk");

    // The mount exists only inside this namespace, and everything that depends on it runs here.
    const auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
        if (auto failure = testing::mountScratchVolume(mounted); !failure.empty()) return failure;
        // The file is written after mounting, so it lies on the mounted volume, not in the empty
        // folder beneath.
        testing::writeText(mounted + "/state.db", "state");
        OrphanItem onVolume = fileItem(mounted + "/state.db");
        OrphanItem mountPoint = fileItem(mounted);
        OrphanItem beside = fileItem(mac.path("/Library/Caches/com.vendor.disk"));
        // All three are marked for elevation, so each is routed toward the administrator batch
        // rather than a plain move.
        for (OrphanItem* item : {&onVolume, &mountPoint, &beside}) item->requiresAdmin = true;

        // The baseline is taken with the volume mounted and the file in place, so the refusals
        // must leave it unchanged.
        const TreeSnapshot start = TreeSnapshot::take(mac.root());
        // Each refused item goes alone, so a refusal cannot be masked by other items in the same
        // call.
        for (const OrphanItem& item : {onVolume, mountPoint}) {
            const RemovalReport report = SafetyRemover::trashOrphanItems(mac.host(), {item}, false);
            const std::string text = reportText(report.actions);
            if (report.actions.size() != 1 || report.actions[0].succeeded)
                return "not refused:\n" + text;
            // The file is refused by the administrator move's volume check. The mount point is
            // stopped earlier, at the Safety Check, and with a different text.
            if (item.path == onVolume.path &&
                (report.actions[0].action != "Move to Trash (Admin)" ||
                 report.actions[0].detail !=
                     "Safety stop: target and Trash are on different volumes"))
                return "wrong refusal:\n" + text;
            if (item.path == mountPoint.path &&
                (report.actions[0].action != "Safety Check" ||
                 report.actions[0].detail !=
                     "Safety stop: target crosses a filesystem mount boundary"))
                return "wrong refusal:\n" + text;
        }
        // Neither refusal reached a prompt.
        if (!testing::promptLog(mac).empty()) return "a prompt was shown";
        if (auto diff = TreeSnapshot::differences(start, TreeSnapshot::take(mac.root()));
            !diff.empty())
            return "refused items changed the Mac:\n" + diff;

        // The item beside the volume must still move while the one on the volume is refused, all
        // under a single prompt.
        const RemovalReport mixed =
            SafetyRemover::trashOrphanItems(mac.host(), {beside, onVolume}, false);
        if (mixed.actions.size() != 2 || !mixed.actions[0].succeeded || mixed.actions[1].succeeded)
            return "mixed batch:\n" + reportText(mixed.actions);
        if (testing::promptLog(mac).size() != 1) return "the mixed batch needs exactly one prompt";
        const TreeSnapshot end = TreeSnapshot::take(mac.root());
        // Only the cache folder moved; service files are taken from end, as the approved prompt
        // changed them.
        const TreeSnapshot expected = withServiceState(
            start.withMoved("Library/Caches/com.vendor.disk", kTrash + "com.vendor.disk"), end);
        if (auto diff = TreeSnapshot::differences(expected, end); !diff.empty())
            return "mixed batch changed more than its one item:\n" + diff;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

}  // namespace
}  // namespace tarnwick
