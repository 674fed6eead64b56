// Root acts only on what it checked itself: the privileged program changes no
// owner (a hard link to a file outside the Mac keeps root's), and a put-back
// while the user swaps ~/.Trash for a link never moves the system's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "RemoverTestSupport.h"
#include "TreeSnapshot.h"
#include "core/remover/Restore.h"
#include "core/remover/SafetyRemover.h"
#include "core/system/PathUtilities.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using testing::BuiltMac;
using testing::TreeSnapshot;

TEST(PrivilegedSteps, AnAdministratorMoveChangesNoOwnerNotEvenThroughAHardLink) {
    TARNWICK_REQUIRE(testing::setuidRootUnavailable());
    BuiltMac mac(nlohmann::json{
        {"files", {{{"path", "/Applications/Editor.app/Contents/Info.plist"}, {"content", "x"}}}}});
    testing::prepareForUnprivilegedUser(mac);
    const std::string canary = mac.scratch().writeFile("canary/root-only.conf", "root's secret");
    ::chmod(canary.c_str(), 0600);
    ASSERT_EQ(
        ::link(canary.c_str(), mac.path("/Applications/Editor.app/Contents/linked.conf").c_str()),
        0);
    const auto before = TreeSnapshot::take(mac.root());
    const auto canaryBefore = TreeSnapshot::take(mac.scratch() / "canary");

    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        const auto line =
            SafetyRemover::moveToTrash(mac.host(), mac.path("/Applications/Editor.app"), true, 30);
        return line.succeeded ? std::string() : line.detail;
    });
    ASSERT_TRUE(outcome.passed) << outcome.message;
    EXPECT_EQ(TreeSnapshot::differences(
                  before.withMoved("Applications/Editor.app", "Users/alex/.Trash/Editor.app"),
                  TreeSnapshot::take(mac.root())),
              "");
    EXPECT_EQ(TreeSnapshot::differences(canaryBefore, TreeSnapshot::take(mac.scratch() / "canary")),
              "");
}

// A tampered report names the Mac's sudoers' name in the Trash; while the
// administrator put-back runs, the user swaps ~/.Trash for a link to
// /private/etc. Whatever the timing, sudoers never moves.
TEST(PrivilegedSteps, APutBackWhileTheTrashIsSwappedForALinkNeverMovesTheCanary) {
    TARNWICK_REQUIRE(testing::setuidRootUnavailable());
    BuiltMac mac(nlohmann::json{
        {"files",
         {{{"path", "/private/etc/sudoers"}, {"content", "root ALL=(ALL) ALL"}},
          {{"path", "~/.Trash/sudoers"}, {"content", "a root item in the Trash"}},
          {{"path", "/Library/Application Support/Vendor/keep"}, {"content", "k"}}}}});
    testing::prepareForUnprivilegedUser(mac);
    const std::string trashItem = mac.host().homePath(".Trash/sudoers");
    ::chown(trashItem.c_str(), 0, 0);
    ::chmod(mac.path("/private/etc/sudoers").c_str(), 0440);
    const std::string original = mac.path("/Library/Application Support/Vendor/sudoers");
    ItemActionLog line(original, "Move to Trash (Admin)", true,
                       "Moved to Trash with admin privileges (sudoers)");
    struct stat status {};
    ::lstat(trashItem.c_str(), &status);
    line.trashedItem = TrashedItem{trashItem,
                                   TrashedItemType::file,
                                   PathUtilities::diskSize(trashItem),
                                   std::nullopt,
                                   0u,
                                   0u,
                                   static_cast<std::uint32_t>(status.st_mode & 07777)};
    const auto sudoersBefore = TreeSnapshot::take(mac.path("/private/etc"));

    const std::string trash = mac.host().homePath(".Trash");
    for (int round = 0; round < 6; ++round) {
        auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
            std::atomic<bool> stop{false};
            std::thread swapper([&] {
                while (!stop) {
                    if (::rename(trash.c_str(), (trash + ".real").c_str()) != 0) continue;
                    ::symlink(mac.path("/private/etc").c_str(), trash.c_str());
                    std::this_thread::yield();
                    ::unlink(trash.c_str());
                    ::rename((trash + ".real").c_str(), trash.c_str());
                }
            });
            (void)SafetyRemover::restoreFromTrash(mac.host(), {line}, false, {}, 30);
            stop = true;
            swapper.join();
            return {};
        });
        ASSERT_TRUE(outcome.passed) << outcome.message;
        EXPECT_EQ(
            TreeSnapshot::differences(sudoersBefore, TreeSnapshot::take(mac.path("/private/etc"))),
            "")
            << "round " << round;
        // The real item may have gone back legitimately; it returns to the Trash for the next
        // round.
        if (fs::exists(fs::symlink_status(original))) fs::rename(original, trashItem);
    }
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(trash)));
}

}  // namespace
}  // namespace tarnwick
