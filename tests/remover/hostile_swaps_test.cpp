// Items swapped for links, and links for files, thousands of times while they
// are validated, moved and unlinked: whatever the timing, only the name that
// was validated is acted on, nothing a link points to moves, and no file is
// ever deleted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "BuiltMac.h"
#include "RemoverTestSupport.h"
#include "TreeSnapshot.h"
#include "core/gate/Effects.h"
#include "core/remover/SafetyRemover.h"
#include "core/system/PathSafety.h"
#include "platform/Trash.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using namespace SafetyRemover;
using testing::BuiltMac;
using testing::kVendorMac;
using testing::readText;
using testing::relativeTo;
using testing::TreeSnapshot;

// The target swapped for a link (to a folder inside the Mac, then to one
// outside it) thousands of times while it is validated and moved: the move
// takes whatever sits at the name, a link as a link, and nothing the link
// points to ever moves.
TEST(HostileSwaps, ATargetSwappedForALinkAfterValidationNeverMovesWhatTheLinkNames) {
    BuiltMac mac(kVendorMac);
    const std::string target = mac.host().homePath("Library/Caches/com.vendor.app");
    const std::string inside = mac.host().homePath("Documents/Precious");
    const std::string outside = mac.scratch() / "outside";
    testing::writeText(outside + "/keep.txt", "outside the Mac");
    const std::string trash = mac.host().homePath(".Trash");
    auto unrelated = [&](const TreeSnapshot& snapshot) {
        return snapshot.withRemoved(relativeTo(mac, target)).withRemoved(relativeTo(mac, trash));
    };
    const auto macBefore = unrelated(TreeSnapshot::take(mac.root()));
    const auto outsideBefore = TreeSnapshot::take(outside);
    constexpr long kMinimumSwaps = 2000;
    constexpr int kMinimumMoves = 10;

    std::mutex swapping;
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        const std::string aside = target + ".real";
        while (!stop) {
            {
                std::lock_guard lock(swapping);
                if (::rename(target.c_str(), aside.c_str()) == 0) {
                    ::symlink((swaps % 2 ? inside : outside).c_str(), target.c_str());
                    ::unlink(target.c_str());  // gone already when the link itself was moved
                    ::rename(aside.c_str(), target.c_str());
                    ++swaps;
                }
            }
            // A pause between swaps, so that some validations and moves see the real folder.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    int moves = 0;
    while (swaps < kMinimumSwaps || moves < kMinimumMoves) {
        {
            std::lock_guard lock(swapping);
            if (!fs::exists(fs::symlink_status(target)))
                testing::writeText(target + "/Cache.db", "cache");
        }
        if (PathSafety::validateForDeletion(mac.host(), target, false).isSafe &&
            moveToTrash(mac.host(), target, false).succeeded)
            ++moves;
    }
    stop = true;
    swapper.join();

    EXPECT_GT(moves, 0);
    EXPECT_EQ(TreeSnapshot::differences(macBefore, unrelated(TreeSnapshot::take(mac.root()))), "");
    EXPECT_EQ(TreeSnapshot::differences(outsideBefore, TreeSnapshot::take(outside)), "");
    // The Trash holds the older file, the real folders and the links themselves.
    for (const auto& entry : fs::directory_iterator(trash)) {
        const std::string name = entry.path().filename();
        if (name == "older.txt") continue;
        if (entry.is_symlink()) {
            const std::string pointsTo = fs::read_symlink(entry.path());
            EXPECT_TRUE(pointsTo == inside || pointsTo == outside) << name << " -> " << pointsTo;
        } else {
            EXPECT_EQ(readText(entry.path() / "Cache.db"), "cache") << name;
            EXPECT_EQ(std::distance(fs::directory_iterator(entry.path()), {}), 1) << name;
        }
    }
}

// The user's file put in place of a link, thousands of times, while the link
// is being unlinked: the file is never deleted, whatever the timing.
TEST(HostileSwaps, AFileSwappedInForALinkIsNeverDeleted) {
    BuiltMac mac(kVendorMac);
    const std::string folder = mac.path("/usr/local/bin");
    const std::string link = folder + "/vendor";
    const std::string file = folder + "/notes.txt";
    testing::writeText(file, "the user's notes");
    const char* const linkTarget = "/Applications/Vendor.app";
    ASSERT_EQ(::symlink(linkTarget, link.c_str()), 0);
    auto unrelated = [&](const TreeSnapshot& snapshot) {
        return snapshot.withRemoved(relativeTo(mac, folder));
    };
    const auto before = TreeSnapshot::take(mac.root());
    const auto fileEntry = before.at(relativeTo(mac, file));
    constexpr int kAttempts = 5000;

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        struct stat status {};
        // The swaps end once the file was set aside for good (its name taken).
        while (!stop) {
            if (::rename(file.c_str(), link.c_str()) == 0) {  // the file now holds the link's name
                ++swaps;
                ::rename(link.c_str(), file.c_str());
            } else if (::lstat(link.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
                ::rename(link.c_str(), file.c_str());  // it came back after its swap ended
            }
            ::symlink(linkTarget, link.c_str());
        }
    });
    int unlinked = 0;
    gate::Gate gate(mac.host(), {{link}, {}});
    for (int attempt = 0; attempt < kAttempts; ++attempt)
        if (!gate.effects().unlinkSymbolicLink(link)) ++unlinked;
    stop = true;
    swapper.join();
    EXPECT_GT(unlinked, 0);
    EXPECT_GT(swaps, 0);

    const auto after = TreeSnapshot::take(mac.root());
    EXPECT_EQ(TreeSnapshot::differences(unrelated(before), unrelated(after)), "");
    int copies = 0;
    for (const auto& [path, entry] : after.entries())
        if (entry == fileEntry) ++copies;
    EXPECT_EQ(copies, 1) << "the file was deleted (0) or duplicated";
    // A folder set aside for the check stays only while it holds the file.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (fs::is_directory(fs::symlink_status(entry.path()))) {
            EXPECT_FALSE(fs::is_empty(entry.path())) << "left behind: " << entry.path();
        }
    }
}

}  // namespace
}  // namespace tarnwick
