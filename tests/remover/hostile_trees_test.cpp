// Names and trees that push the file system's limits while items go to the
// Trash: the longest names colliding there, two removals racing for the same
// names, trees deeper than the path limit, entries vanishing mid-walk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "RemoverTestSupport.h"
#include "TreeSnapshot.h"
#include "core/remover/SafetyRemover.h"
#include "core/system/DiskSize.h"
#include "core/system/PathSafety.h"
#include "core/text/TextUtilities.h"
#include "core/text/Utf8.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using namespace SafetyRemover;
using testing::BuiltMac;
using testing::relativeTo;
using testing::TreeSnapshot;

// A file beside the Mac that the unprivileged user may write, for what a
// check in its child process has to hand back.
std::string reportFile(const BuiltMac& mac) {
    const std::string folder = mac.scratch().makeDir("report");
    testing::changeOwnerTree(folder, testing::kNobodyUid, testing::kNobodyGid);
    return folder + "/names";
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The Trash name a successful line reports: "Moved to Trash ({name})".
std::string movedName(const ItemActionLog& line) {
    static const std::regex moved(R"(Moved to Trash \((.*)\))");
    std::smatch match;
    return std::regex_match(line.detail, match, moved) ? match[1].str() : std::string();
}

// Names of 255 bytes, the longest a Mac's file systems take, of two-, three-
// and four-byte characters, with a short, a long or no extension. Each is
// already in the Trash and three more items of that name follow it: every one
// gets its own name of at most 255 bytes that is still valid UTF-8.
TEST(HostileTrees, LongestMultiByteNamesCollidingInTheTrashStayValidAndWithinTheLimit) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    const std::string names[] = {
        repeated("\u30C7", 85),                    // 85 three-byte characters, no extension
        "ab" + repeated("\u97F3", 83) + ".app",    // three-byte base before ".app"
        "abc" + repeated("\U0001F4E6", 63),        // four-byte characters
        "a" + repeated("\u00E9", 124) + ".plist",  // two-byte base, cut mid-pair if careless
        "x." + repeated("\u30C7", 84) + "y",       // an extension of 253 bytes
    };
    constexpr int kCopies = 3;
    BuiltMac mac(nlohmann::json::object());
    std::vector<std::string> items;
    for (std::size_t n = 0; n < std::size(names); ++n) {
        ASSERT_EQ(names[n].size(), 255u) << n;
        testing::writeText(mac.host().homePath(".Trash/" + names[n]), "first " + std::to_string(n));
        for (int copy = 0; copy < kCopies; ++copy) {
            items.push_back(mac.host().homePath("Library/Caches/Vendor" + std::to_string(copy) +
                                                "/" + names[n]));
            testing::writeText(items.back(),
                               "copy " + std::to_string(copy) + " of " + std::to_string(n));
        }
    }
    testing::changeOwnerTree(mac.root(), testing::kNobodyUid, testing::kNobodyGid);
    const auto before = TreeSnapshot::take(mac.root());

    // The administrator path proposes its names the same way.
    for (const auto& name : names) {
        const std::string proposed =
            uniqueTrashDestination("/elsewhere/" + name, mac.host().homePath(".Trash"), {});
        const std::string proposedName = text::lastPathComponent(proposed);
        EXPECT_LE(proposedName.size(), 255u) << proposed;
        EXPECT_TRUE(text::isValidUtf8(proposedName)) << proposed;
    }

    const std::string report = reportFile(mac);
    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        std::string lines;
        for (const auto& item : items) {
            const auto line = moveToTrash(mac.host(), item, false);
            if (!line.succeeded) return item + ": " + line.detail;
            lines += movedName(line) + "\n";
        }
        testing::writeText(report, lines);
        return {};
    });
    ASSERT_TRUE(outcome.passed) << outcome.message;

    std::ifstream in(report);
    std::set<std::string> seen;
    auto expected = before;
    for (const auto& item : items) {
        std::string name;
        ASSERT_TRUE(std::getline(in, name));
        EXPECT_LE(name.size(), 255u) << name;
        EXPECT_TRUE(text::isValidUtf8(name)) << name;
        EXPECT_TRUE(seen.insert(name).second) << "given twice: " << name;
        expected = expected.withMoved(relativeTo(mac, item), "Users/alex/.Trash/" + name);
    }
    EXPECT_EQ(TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root())), "");
}

// Two removals move items of one name into the same Trash at the same time:
// every item gets an entry of its own and nothing already there is replaced.
TEST(HostileTrees, TwoRemovalsRacingForTheSameTrashNamesOverwriteNothing) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    constexpr int kItemsEach = 120;
    BuiltMac mac(nlohmann::json::object());
    testing::writeText(mac.host().homePath(".Trash/Report.txt"), "was in the Trash");
    std::vector<std::string> items[2];
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < kItemsEach; ++i) {
            items[side].push_back(mac.host().homePath("Library/Logs/Run" + std::to_string(side) +
                                                      "-" + std::to_string(i) + "/Report.txt"));
            testing::writeText(items[side].back(),
                               "side " + std::to_string(side) + " item " + std::to_string(i));
        }
    testing::changeOwnerTree(mac.root(), testing::kNobodyUid, testing::kNobodyGid);
    const auto before = TreeSnapshot::take(mac.root());

    const std::string report = reportFile(mac);
    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        std::atomic<int> ready{0};
        std::string names[2], failures[2];
        auto removal = [&](int side) {
            ++ready;
            while (ready < 2) {
            }
            for (const auto& item : items[side]) {
                const auto line = moveToTrash(mac.host(), item, false);
                if (line.succeeded)
                    names[side] += movedName(line) + "\n";
                else
                    failures[side] += item + ": " + line.detail + "\n";
            }
        };
        std::thread first(removal, 0), second(removal, 1);
        first.join();
        second.join();
        testing::writeText(report, names[0] + names[1]);
        return failures[0] + failures[1];
    });
    ASSERT_TRUE(outcome.passed) << outcome.message;

    std::ifstream in(report);
    std::set<std::string> seen;
    auto expected = before;
    for (const auto& side : items)
        for (const auto& item : side) {
            std::string name;
            ASSERT_TRUE(std::getline(in, name));
            EXPECT_TRUE(seen.insert(name).second) << "given twice: " << name;
            expected = expected.withMoved(relativeTo(mac, item), "Users/alex/.Trash/" + name);
        }
    EXPECT_EQ(TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root())), "");
}

// A chain of folders whose path runs past the system's limit, made one level
// at a time relative to the level above and owned by the unprivileged user.
// Returns the allocated bytes of the files in it.
std::int64_t makeDeepTree(const std::string& top, int levels, const std::string& folderName) {
    fs::create_directories(top);
    testing::changeOwnerTree(top, testing::kNobodyUid, testing::kNobodyGid);
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::int64_t bytes = 0;
    for (int level = 0; level < levels && folder >= 0; ++level) {
        const std::string file = "file-" + std::to_string(level);
        const int fd = ::openat(folder, file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        const std::string content = "level " + std::to_string(level);
        if (fd >= 0 && ::write(fd, content.data(), content.size()) > 0) {
            struct stat status {};
            ::fstat(fd, &status);
            bytes += status.st_blocks > 0 ? status.st_blocks * 512 : status.st_size;
        }
        if (fd >= 0) ::close(fd);
        ::mkdirat(folder, folderName.c_str(), 0755);
        ::fchownat(folder, file.c_str(), testing::kNobodyUid, testing::kNobodyGid, 0);
        ::fchownat(folder, folderName.c_str(), testing::kNobodyUid, testing::kNobodyGid, 0);
        const int next = ::openat(folder, folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    if (folder >= 0) ::close(folder);
    return bytes;
}

// A tree twice as deep as the path limit is measured whole, validated, and
// moved whole.
TEST(HostileTrees, ATreeDeeperThanThePathLimitIsMeasuredAndMovedWhole) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    BuiltMac mac(nlohmann::json::object());
    const std::string top = mac.host().homePath("Library/Application Support/Deep Vendor");
    const std::string folderName(200, 'd');
    const int levels = 2 * PATH_MAX / static_cast<int>(folderName.size() + 1);
    testing::changeOwnerTree(mac.root(), testing::kNobodyUid, testing::kNobodyGid);
    const std::int64_t bytes = makeDeepTree(top, levels, folderName);
    const auto before = TreeSnapshot::take(mac.root());
    ASSERT_TRUE(before.contains(relativeTo(mac, top) + repeated("/" + folderName, levels - 1) +
                                "/file-" + std::to_string(levels - 1)));

    EXPECT_EQ(PathUtilities::diskSize(top, std::nullopt, 1), bytes);
    EXPECT_EQ(PathUtilities::diskSize(top, std::nullopt, 3), bytes);
    EXPECT_EQ(PathUtilities::diskSize(top, 1'000'000, 1), bytes);
    EXPECT_EQ(PathSafety::validateForDeletion(mac.host(), top, false).reason, "OK");

    const auto outcome = testing::moveToTrashAsUnprivilegedUser(mac.host(), top);
    ASSERT_TRUE(outcome.passed) << outcome.message;
    EXPECT_EQ(TreeSnapshot::differences(
                  before.withMoved(relativeTo(mac, top), "Users/alex/.Trash/Deep Vendor"),
                  TreeSnapshot::take(mac.root())),
              "");
}

// Folders deleted while the tree is measured: every walk finishes, counts no
// more than was there, and no less than what stays.
TEST(HostileTrees, EntriesVanishingMidWalkNeverBreakTheMeasurement) {
    testing::TempDir dir;
    constexpr int kFolders = 24, kFiles = 60;  // enough entries for helper threads
    for (int f = 0; f < kFolders; ++f)
        for (int i = 0; i < kFiles; ++i)
            dir.writeFile("tree/f" + std::to_string(f) + "/sub/file-" + std::to_string(i),
                          std::string(100 + i, 'x'));
    const std::string tree = dir / "tree";
    const std::int64_t full = PathUtilities::diskSize(tree, std::nullopt, 1);
    std::int64_t staying = 0;
    for (int f = kFolders / 2; f < kFolders; ++f)
        staying += PathUtilities::diskSize(tree + "/f" + std::to_string(f), std::nullopt, 1);

    std::atomic<bool> done{false};
    std::thread remover([&] {
        for (int f = 0; f < kFolders / 2; ++f) {
            const std::string folder = tree + "/f" + std::to_string(f) + "/sub";
            for (int i = 0; i < kFiles; ++i) fs::remove(folder + "/file-" + std::to_string(i));
            fs::remove_all(tree + "/f" + std::to_string(f));
        }
        done = true;
    });
    int walks = 0;
    while (!done || walks < 3) {
        for (std::size_t workers : {1, 3}) {
            const std::int64_t measured = PathUtilities::diskSize(tree, std::nullopt, workers);
            EXPECT_LE(measured, full);
            EXPECT_GE(measured, staying);
        }
        const std::int64_t limited = PathUtilities::diskSize(tree, 1'000'000, 1);
        EXPECT_LE(limited, full);
        EXPECT_GE(limited, staying);
        ++walks;
    }
    remover.join();
    EXPECT_EQ(PathUtilities::diskSize(tree, std::nullopt, 3), staying);
}

}  // namespace
}  // namespace tarnwick
