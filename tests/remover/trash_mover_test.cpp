/*
 * Tests for moving items into a Trash: picking a free name there, telling permission errors from
 * other errors, and moving items of a simulated Mac. Most tests build a Mac, take a TreeSnapshot,
 * act, then compare the tree with that snapshot after withMoved adds each expected move. Any other
 * change to the tree shows up as a difference. Tests that need another user, a private mount
 * namespace or a mounted volume run their checks in a child helper. That helper returns an empty
 * string on success and a message otherwise. The last test races moves against a thread that keeps
 * swapping the parent folder for a link.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "PlatformTestPermit.h"
#include "RemoverTestSupport.h"
#include "TreeSnapshot.h"
#include "core/remover/SafetyRemover.h"
#include "platform/Trash.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using namespace SafetyRemover;
using testing::BuiltMac;
using testing::relativeTo;
using testing::TreeSnapshot;

// Includes an older run.log already in the Trash, so the log moved later must take a time-stamped
// name. The link under /usr/local/bin must move as a link.
const nlohmann::json kSmallMac = {
    {"files",
     {{{"path", "~/Library/Caches/com.vendor.app/Cache.db"}, {"content", "cache"}},
      {{"path", "~/Library/Logs/Vendor/run.log"}, {"content", "log one"}},
      {{"path", "~/Library/Preferences/com.vendor.app.plist"}, {"content", "prefs"}},
      {{"path", "~/.Trash/run.log"}, {"content", "an older log"}}}},
    {"symlinks", {{{"path", "/usr/local/bin/vendor"}, {"target", "/Applications/Vendor.app"}}}}};

TEST(UniqueTrashDestination, PicksTheFirstFreeFinderStyleName) {
    // A scratch folder used as the Trash. The third argument holds the destinations already
    // reserved by the same batch.
    testing::TempDir trash;
    const std::string stamp = R"(\d\d-\d\d-\d\d)";
    // The name is free and nothing is reserved, so the item keeps its own name.
    EXPECT_EQ(uniqueTrashDestination("/x/Editor.app", trash.path(), {}), trash / "Editor.app");

    // Reserved by another item of the same batch: time-stamped although nothing is there.
    EXPECT_TRUE(std::regex_match(
        uniqueTrashDestination("/x/Editor.app", trash.path(), {trash / "Editor.app"}),
        std::regex(trash / ("Editor " + stamp + "\\.app"))));

    // Makefile has no extension, so the stamp goes at the end of the name.
    trash.writeFile("Makefile");
    const std::string second = uniqueTrashDestination("/y/Makefile", trash.path(), {});
    EXPECT_TRUE(std::regex_match(second, std::regex(trash / ("Makefile " + stamp))))
        << second;  // no trailing dot without an extension

    // The time-stamped name taken too: numbered from 2. The stamp is the clock's second, so
    // take it again when the second turned between the two calls.
    std::string taken = second;
    std::string numbered;
    // Up to three tries. If the clock moved on, the new stamp gives a different free name, which
    // is then taken and tried again. starts_with means the call numbered the name just taken.
    for (int attempt = 0; attempt < 3; ++attempt) {
        trash.writeFile(fs::path(taken).filename().string());
        numbered = uniqueTrashDestination("/y/Makefile", trash.path(), {});
        if (numbered.starts_with(taken)) break;
        taken = numbered;
    }
    // Numbering starts at 2, added to the stamped name with a hyphen.
    EXPECT_EQ(numbered, taken + "-2");

    // A dangling link occupies its name.
    trash.makeSymlink("dangling.txt", "nowhere");
    // exists() would follow the link and find nothing, yet the name itself is occupied, so another
    // destination is expected.
    EXPECT_NE(uniqueTrashDestination("/z/dangling.txt", trash.path(), {}), trash / "dangling.txt");
}

TEST(IsPermissionError, KnowsTheDomainsAndLooksBeneath) {
    using platform::PlatformError;
    // Builds an error from a domain and a code, with an optional underlying error.
    auto error = [](const char* domain, long code,
                    std::shared_ptr<const PlatformError> under = nullptr) {
        return PlatformError{domain, code, "text", std::move(under)};
    };
    // Known codes in the Cocoa, POSIX and OSStatus domains, each with a non-matching code beside
    // it. An unknown domain is judged by its underlying error, so the same outer error gives
    // either answer.
    const struct {
        PlatformError error;
        bool expected;
    } cases[] = {
        {error(platform::kCocoaErrorDomain, 513), true},
        {error(platform::kCocoaErrorDomain, 257), true},
        {error(platform::kCocoaErrorDomain, 4), false},
        {error(platform::kPosixErrorDomain, EACCES), true},
        {error(platform::kPosixErrorDomain, EPERM), true},
        {error(platform::kPosixErrorDomain, ENOENT), false},
        {error(platform::kOSStatusErrorDomain, -5000), true},
        {error("SomeOtherDomain", 9,
               std::make_shared<const PlatformError>(error(platform::kPosixErrorDomain, 13))),
         true},
        {error("SomeOtherDomain", 9,
               std::make_shared<const PlatformError>(error(platform::kPosixErrorDomain, 2))),
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPermissionError(c.error), c.expected) << c.error.domain << " " << c.error.code;
}

TEST(MoveToTrash, MovesIntoTheHomeTrashUnderAFreeNameAndNothingElseChanges) {
    BuiltMac mac(kSmallMac);
    const auto before = TreeSnapshot::take(mac.root());
    const std::string cache = mac.host().homePath("Library/Caches/com.vendor.app");
    const std::string log = mac.host().homePath("Library/Logs/Vendor/run.log");
    const std::string link = mac.path("/usr/local/bin/vendor");

    // The cache folder's name is free in the Trash, so the folder keeps it and the detail names
    // it.
    const auto cacheLine = moveToTrash(mac.host(), cache, false);
    EXPECT_EQ(cacheLine.action, "Move to Trash");
    EXPECT_TRUE(cacheLine.succeeded);
    EXPECT_EQ(cacheLine.detail, "Moved to Trash (com.vendor.app)");
    EXPECT_EQ(cacheLine.path, cache);

    // The detail names the stamped name the log got; it is captured for the expected tree.
    const auto logLine = moveToTrash(mac.host(), log, false);  // "run.log" is taken in the Trash
    ASSERT_TRUE(logLine.succeeded) << logLine.detail;
    std::smatch name;
    ASSERT_TRUE(std::regex_match(logLine.detail, name,
                                 std::regex(R"(Moved to Trash \((run \d\d-\d\d-\d\d\.log)\))")))
        << logLine.detail;

    // The link itself moves, not the bundle it points to, so the Trash gains an entry named
    // vendor.
    const auto linkLine = moveToTrash(mac.host(), link, false);  // a link goes as a link
    ASSERT_TRUE(linkLine.succeeded) << linkLine.detail;

    const auto expected =
        before.withMoved(relativeTo(mac, cache), "Users/alex/.Trash/com.vendor.app")
            .withMoved(relativeTo(mac, log), "Users/alex/.Trash/" + name[1].str())
            .withMoved(relativeTo(mac, link), "Users/alex/.Trash/vendor");
    EXPECT_EQ(TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root())), "");
}

TEST(MoveToTrash, RefusesAPathThroughALinkedFolderAndAMissingItem) {
    BuiltMac mac(kSmallMac);
    // Linked points at the real Vendor folder, so Linked/run.log names an existing file, but only
    // through a link.
    fs::create_directory_symlink(mac.host().homePath("Library/Logs/Vendor"),
                                 mac.host().homePath("Library/Logs/Linked"));
    const auto before = TreeSnapshot::take(mac.root());

    const auto linked =
        moveToTrash(mac.host(), mac.host().homePath("Library/Logs/Linked/run.log"), true);
    EXPECT_FALSE(linked.succeeded);
    EXPECT_EQ(linked.action, "Move to Trash");
    EXPECT_NE(linked.detail.find("Safety stop"), std::string::npos) << linked.detail;

    // A missing item fails too; the snapshot below shows neither call changed anything.
    const auto missing = moveToTrash(mac.host(), mac.host().homePath("Library/Nothing"), true);
    EXPECT_FALSE(missing.succeeded);
    EXPECT_EQ(missing.action, "Move to Trash");
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

// Without the mount table a volume inside a folder cannot be ruled out: the
// folder stays, whether the gate or the mover itself is asked.
TEST(MoveToTrash, RefusesAFolderWhenTheMountTableCannotBeRead) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    BuiltMac mac(kSmallMac);
    const std::string cache = mac.host().homePath("Library/Caches/com.vendor.app");
    const auto before = TreeSnapshot::take(mac.root());
    auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
        // The mount table is hidden inside the private namespace; if that fails, the helper's
        // message is returned.
        if (auto failure = testing::hideMountTable(); !failure.empty()) return failure;
        const auto line = moveToTrash(mac.host(), cache, false);
        if (line.succeeded ||
            line.detail.find("the mount table could not be read") == std::string::npos)
            return "through the gate: " + line.detail;
        // The platform mover, called directly with a test permit, must refuse on its own, so the
        // check does not rest on the gate alone.
        const auto moved =
            platform::moveItemToTrash(testing::PlatformTestPermit::make(), mac.host(), cache);
        // The mover returns either the destination path or a PlatformError.
        const auto* error = std::get_if<platform::PlatformError>(&moved);
        if (!error) return "the mover moved it to " + std::get<std::string>(moved);
        if (error->description.find("Safety stop") == std::string::npos)
            return "the mover: " + error->description;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

TEST(MoveToTrash, RefusesOnTheRealSystemWhenItIsNoMac) {
    // On a Mac, realHost() would really move the file, so the test only runs elsewhere.
    if (platform::runningOnMac()) GTEST_SKIP() << "this system is a Mac";
    testing::TempDir dir;
    const std::string file = dir.writeFile("keep.txt", "x");
    const auto line = moveToTrash(realHost(), file, true);
    EXPECT_FALSE(line.succeeded);
    EXPECT_EQ(line.detail, platform::kNotAMacMessage);
    EXPECT_TRUE(fs::exists(file));
}

TEST(MoveToTrash, AsTheUserWithoutElevationReportsThePermissionError) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    BuiltMac mac(kSmallMac);
    // The home becomes the unprivileged user's. Vendor then goes to root, and Locked is made
    // unwritable for its owner.
    testing::changeOwnerTree(mac.host().home, testing::kNobodyUid, testing::kNobodyGid);
    const std::string mine = mac.host().homePath("Library/Caches/com.vendor.app");
    const std::string rootOwned = mac.host().homePath("Library/Logs/Vendor");
    testing::changeOwnerTree(rootOwned, 0, 0);
    const std::string lockedFolder = mac.host().homePath("Library/Locked");
    testing::writeText(lockedFolder + "/inside.txt", "x");
    testing::changeOwnerTree(lockedFolder, testing::kNobodyUid, testing::kNobodyGid);
    ::chmod(lockedFolder.c_str(), 0555);
    const auto before = TreeSnapshot::take(mac.root());

    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        // Four cases: the user's own item in a writable folder needs no admin, a root-owned folder
        // does, a file in an unwritable folder does, and a missing path does not.
        if (requiresAdminForRename(mine)) return "own item in a writable folder needs no admin";
        if (!requiresAdminForRename(rootOwned)) return "another user's item needs admin";
        if (!requiresAdminForRename(lockedFolder + "/inside.txt"))
            return "an item in an unwritable folder needs admin";
        if (requiresAdminForRename(mac.host().homePath("gone"))) return "a missing item needs none";
        // Moving the Vendor folder elsewhere needs write access to it: refused by the
        // system, and without elevation allowed no prompt is tried.
        const auto line = moveToTrash(mac.host(), rootOwned, false);
        // The action stays the plain move, and the detail carries the system's permission text
        // with its typographic apostrophe.
        if (line.succeeded || line.action != "Move to Trash" ||
            line.detail.find("you don\u2019t have permission") == std::string::npos)
            return "unexpected line: " + line.action + " / " + line.detail;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

TEST(MoveToTrash, AnItemOnAnotherVolumeGoesToThatVolumesTrashNeverAcross) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    BuiltMac mac(kSmallMac);
    const std::string volume = mac.path("/Volumes/Ext");
    fs::create_directories(volume);
    auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
        if (auto failure = testing::mountScratchVolume(volume); !failure.empty()) return failure;
        testing::writeText(volume + "/Tool.app/Contents/Info.plist", "plist");
        const auto line = moveToTrash(mac.host(), volume + "/Tool.app", false);
        if (!line.succeeded) return "move failed: " + line.detail;
        // A volume's Trash is .Trashes followed by the user's numeric id. The whole item must
        // arrive there and never in the home Trash.
        const std::string moved =
            volume + "/.Trashes/" + std::to_string(::getuid()) + "/Tool.app/Contents/Info.plist";
        if (!fs::exists(moved)) return "not in the volume's Trash: " + line.detail;
        if (fs::exists(mac.host().homePath(".Trash/Tool.app"))) return "copied to the home Trash";

        // The admin path refuses an item whose Trash would be on another volume.
        testing::writeText(volume + "/Other/file.txt", "x");
        // With the volume's .Trashes gone, the admin mover is expected to stop on the volume
        // check.
        fs::remove_all(volume + "/.Trashes");
        const auto admin = moveToTrashWithAdminPrivileges(mac.host(), volume + "/Other", 1);
        if (admin.succeeded ||
            admin.detail != "Safety stop: target and Trash are on different volumes")
            return "admin move: " + admin.detail;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

// A parent folder swapped for a link to a canary outside the Mac, thousands of
// times, while items are moved from it: the move acts only on the real folder.
TEST(MoveToTrash, AParentSwappedForALinkNeverRedirectsTheMove) {
    BuiltMac mac(nlohmann::json::object());
    const std::string parent = mac.host().homePath("Library/Caches/Vendor");
    // The canary lies beside the Mac root and holds files named like the real items, so a
    // redirected move would find something to take.
    const std::string canary = mac.scratch() / "canary";
    constexpr int kItems = 400;
    constexpr long kMinimumSwaps = 3000;
    auto item = [](const std::string& folder, int i) {
        return folder + "/item-" + std::to_string(i);
    };
    for (int i = 0; i < kItems; ++i) testing::writeText(item(canary, i), "canary");
    const auto canaryBefore = TreeSnapshot::take(canary);
    // Everything beside the Mac, the canary included. withRemoved drops the Mac's own subtree,
    // which changes as items move.
    const auto outsideBefore = TreeSnapshot::take(mac.scratch().path()).withRemoved("mac");

    std::mutex swapping;  // held for one swap; the test holds it to refill the real folder
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        const std::string aside = parent + ".real";
        while (!stop) {
            std::lock_guard lock(swapping);
            // Sets the real folder aside, retrying if the rename fails. Until unlink, the parent's
            // path is a link to the canary; then the real folder returns.
            if (::rename(parent.c_str(), aside.c_str()) != 0) continue;
            ::symlink(canary.c_str(), parent.c_str());
            ::unlink(parent.c_str());
            ::rename(aside.c_str(), parent.c_str());
            ++swaps;
        }
    });
    int created = 0, moved = 0;
    // Passes continue until at least kMinimumSwaps swaps have finished, so moves overlap thousands
    // of swaps.
    while (swaps < kMinimumSwaps) {
        {
            // While the test holds the lock no swap is in progress, so parent is the real folder
            // and refills land in the Mac.
            std::lock_guard lock(swapping);
            for (int i = 0; i < kItems; ++i)
                if (!fs::exists(fs::symlink_status(item(parent, i)))) {
                    testing::writeText(item(parent, i), "mac");
                    ++created;
                }
        }
        // Moves run without the lock, so some meet the link; only successful moves are counted.
        for (int i = 0; i < kItems; ++i)
            if (moveToTrash(mac.host(), item(parent, i), false).succeeded) ++moved;
    }
    stop = true;
    swapper.join();

    EXPECT_GT(moved, 0);
    EXPECT_EQ(TreeSnapshot::differences(canaryBefore, TreeSnapshot::take(canary)), "");
    EXPECT_EQ(TreeSnapshot::differences(
                  outsideBefore, TreeSnapshot::take(mac.scratch().path()).withRemoved("mac")),
              "");
    // Everything in the Trash came from the Mac, and every item is in one place.
    int inTrash = 0;
    // Every Trash entry must hold "mac", so none came from the canary.
    for (const auto& entry : fs::directory_iterator(mac.host().homePath(".Trash"))) {
        std::ifstream in(entry.path());
        std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, "mac") << entry.path();
        ++inTrash;
    }
    EXPECT_EQ(inTrash, moved);
    int left = 0;
    for (int i = 0; i < kItems; ++i) left += fs::exists(item(parent, i));
    // Items in the Trash plus items left in the folder must equal the items created: none lost,
    // none duplicated.
    EXPECT_EQ(inTrash + left, created);
}

}  // namespace
}  // namespace tarnwick
