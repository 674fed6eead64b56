// The parallel tree walk behind diskSize: every worker count lists the same
// entries and measures the same total as the walk on one thread; and the sizes
// measured in the background while a scan goes on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcessTest.h"
#include "TempDir.h"
#include "core/system/BackgroundSizes.h"
#include "core/system/DiskSize.h"
#include "core/system/ParallelTreeWalk.h"
#include "core/system/PathUtilities.h"

namespace tarnwick {
namespace {

using testing::TempDir;

// 1 is the single-thread walk that the other counts are compared against.
constexpr std::size_t kWorkerCounts[] = {1, 2, 4, 8};

// st_blocks counts 512-byte units. lstat measures a link itself, and the zeroed stat gives 0 if
// the call fails.
std::int64_t allocated(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

std::string writeBytes(const TempDir& dir, const std::string& relative, std::size_t count) {
    return dir.writeFile(relative, std::string(count, 'x'));
}

// A tree large enough that helpers join the walk: 60 folders of 40 empty files
// (no blocks), plus what each test adds.
void addBulk(const TempDir& dir, const std::string& tree) {
    // Makes 60 × 40 = 2400 empty files under 120 folders (each bulkN and its sub).
    for (int folder = 0; folder < 60; ++folder)
        for (int file = 0; file < 40; ++file)
            dir.writeFile(tree + "/bulk" + std::to_string(folder) + "/sub/f" +
                          std::to_string(file));
}

// Every entry a walk of `root` with `workers` threads reports: path -> (kind, entered).
std::map<std::string, std::pair<platform::TreeEntryKind, bool>> walked(const std::string& root,
                                                                       std::size_t workers,
                                                                       int* duplicates) {
    // The root's own lstat result is passed to the walk.
    struct stat rootStatus {};
    ::lstat(root.c_str(), &rootStatus);
    // Visits arrive from several workers at once, so one mutex guards the map and the counter.
    std::mutex lock;
    std::map<std::string, std::pair<platform::TreeEntryKind, bool>> seen;
    *duplicates = 0;
    walkTreeInParallel(root, rootStatus, workers,
                       [&](std::size_t worker, const WalkedEntry& entry) {
                           std::lock_guard guard(lock);
                           if (worker >= workers)
                               ++*duplicates;  // an index outside the slots counts as a fault
                           // A second report of the same joined path counts as a duplicate rather
                           // than replacing the first.
                           if (!seen.emplace(joinedWalkPath(entry.folder, entry.name),
                                             std::pair{entry.kind, entry.entered})
                                    .second)
                               ++*duplicates;
                       });
    return seen;
}

TEST(ParallelTreeWalk, ReportsEveryEntryOnceForEveryWorkerCount) {
    TempDir dir;
    addBulk(dir, "tree");
    dir.writeFile("tree/deep/a/b/c/d/e/leaf");
    // A link to a folder, a link to a missing target and a FIFO are entries that must be reported
    // but not entered.
    dir.makeSymlink("tree/link-to-folder", dir / "tree/deep");
    dir.makeSymlink("tree/dangling", dir / "nowhere");
    ::mkfifo((dir / "tree/pipe").c_str(), 0644);

    int duplicates = 0;
    const auto reference = walked(dir / "tree", 1, &duplicates);
    ASSERT_EQ(duplicates, 0);
    // 60 × 2 folders and 60 × 40 files from addBulk, 7 for deep/a/b/c/d/e and the leaf, and 3 for
    // the two links and the pipe: 2530 entries, with the root not among them.
    ASSERT_EQ(reference.size(), 60u * 2 + 60u * 40 + 7 + 3);
    using K = platform::TreeEntryKind;
    // A link to a folder is reported as a link and not entered, so nothing under it appears twice.
    EXPECT_EQ(reference.at(dir / "tree/link-to-folder"), std::pair(K::symlink, false));
    EXPECT_EQ(reference.at(dir / "tree/pipe"), std::pair(K::other, false));
    EXPECT_EQ(reference.at(dir / "tree/deep/a/b/c/d/e/leaf"), std::pair(K::file, false));
    // Only real folders carry entered = true.
    EXPECT_EQ(reference.at(dir / "tree/deep/a"), std::pair(K::directory, true));
    for (std::size_t workers : kWorkerCounts) {
        // Every worker count must give the same map, kinds and entered flags, with no duplicate
        // and no bad index.
        EXPECT_EQ(walked(dir / "tree", workers, &duplicates), reference) << workers << " workers";
        EXPECT_EQ(duplicates, 0) << workers << " workers";
    }
    // A root given with a trailing slash forms the same paths.
    EXPECT_EQ(walked(dir / "tree/", 4, &duplicates), reference);
}

TEST(ParallelTreeWalk, RethrowsWhatAVisitThrowsAndStops) {
    TempDir dir;
    addBulk(dir, "tree");
    struct stat rootStatus {};
    ::lstat((dir / "tree").c_str(), &rootStatus);
    for (std::size_t workers : kWorkerCounts) {
        std::atomic<int> visits{0};
        // The 1500th visit throws, before all 2530 entries are seen. The counter is atomic, so
        // exactly one visit, on whichever worker, reaches 1500, and the exception must come out of
        // walkTreeInParallel.
        EXPECT_THROW(walkTreeInParallel(dir / "tree", rootStatus, workers,
                                        [&](std::size_t, const WalkedEntry&) {
                                            if (++visits == 1500) throw std::runtime_error("stop");
                                        }),
                     std::runtime_error)
            << workers << " workers";
    }
}

TEST(ParallelDiskSize, EqualsTheSingleThreadWalkWithHardLinksAndSymlinks) {
    TempDir dir;
    addBulk(dir, "tree");
    // One file with four names: beside it, in a distant folder, and two levels down.
    const std::string shared = writeBytes(dir, "tree/bulk0/sub/shared", 64 << 10);
    for (const char* name : {"tree/bulk0/sub/shared-again", "tree/bulk59/sub/shared-far",
                             "tree/bulk30/sub/x/y/shared-deep"}) {
        // Creates the parent folders of each new name first, for example tree/bulk30/sub/x/y for
        // the deep one.
        dir.makeDir(std::string(name).substr(0, std::string(name).rfind('/')));
        ASSERT_EQ(::link(shared.c_str(), (dir / name).c_str()), 0) << name;
    }
    // A file with a second name outside the measured tree still counts once.
    const std::string half = writeBytes(dir, "tree/bulk7/sub/half", 12000);
    ASSERT_EQ(::link(half.c_str(), (dir / "outside-name").c_str()), 0);
    const std::string plain = writeBytes(dir, "tree/bulk12/sub/plain", 5000);
    const std::string sparse = dir.writeFile("tree/bulk40/sub/sparse");
    // truncate gives the empty file a length of 4096 without writing data; expected counts it as
    // 4096 bytes rather than by its allocated blocks.
    ASSERT_EQ(::truncate(sparse.c_str(), 4096), 0);
    writeBytes(dir, "outside/large", 1 << 20);
    // The 1 MiB in outside is reached only through this link, and only the link's own blocks enter
    // expected.
    const std::string link = dir.makeSymlink("tree/bulk20/sub/to-outside", dir / "outside");

    const std::int64_t expected =
        allocated(shared) + allocated(half) + allocated(plain) + 4096 + allocated(link);
    for (std::size_t workers : kWorkerCounts) {
        EXPECT_EQ(PathUtilities::diskSize(dir / "tree", std::nullopt, workers), expected)
            << workers << " workers";
    }
    // The call without a worker count must agree too.
    EXPECT_EQ(PathUtilities::diskSize(dir / "tree"), expected);
}

// A name check answered by the walk that measures: by depth, never through a link, and
// the size the walk without a check gives.
TEST(ParallelDiskSize, AnswersANameCheckOnTheSameWalk) {
    TempDir dir;
    addBulk(dir, "tree");
    writeBytes(dir, "tree/bulk4/sub/data", 9000);
    dir.writeFile("outside/wanted");
    dir.makeSymlink("tree/link-to-outside", dir / "outside");
    dir.makeSymlink("link-to-tree", dir / "tree");
    // The size measured without a check, which every checked walk must also return.
    const std::int64_t size = PathUtilities::diskSize(dir / "tree", std::nullopt, 1);
    // Builds a check that notices an entry whose name equals name, at most depth levels below the
    // root.
    auto checkFor = [](std::string name, int depth) {
        return PathUtilities::NameCheck{depth,
                                        [name](std::string_view seen) { return seen == name; }};
    };
    struct Case {
        std::string name;
        int depth;
        bool noticed;
    };
    // Depth counts from the root: bulk7 is at 1, sub at 2 and f3 at 3, so each is noticed only
    // from its own depth on. link-to-outside is itself a name at depth 1 and is noticed, but
    // wanted lies behind that link and is not noticed at any depth.
    const Case cases[] = {
        {"bulk7", 1, true},   {"sub", 1, false},    {"sub", 2, true},
        {"f3", 2, false},     {"f3", 3, true},      {"link-to-outside", 1, true},
        {"wanted", 2, false}, {"wanted", 9, false},  // behind a link
    };
    for (const Case& c : cases)
        for (std::size_t workers : kWorkerCounts) {
            const auto checked =
                PathUtilities::diskSizeChecking(dir / "tree", workers, checkFor(c.name, c.depth));
            EXPECT_EQ(checked.noticed, c.noticed)
                << c.name << " within " << c.depth << ", " << workers << " workers";
            EXPECT_EQ(checked.bytes, size) << c.name << ", " << workers << " workers";
        }
    // A link to a folder is measured as the link, and has no names of its own.
    const auto link =
        PathUtilities::diskSizeChecking(dir / "link-to-tree", 4, checkFor("bulk7", 3));
    EXPECT_FALSE(link.noticed);
    EXPECT_EQ(link.bytes, PathUtilities::diskSize(dir / "link-to-tree", std::nullopt, 1));
}

// Requests from several threads, each path measured once; a check comes with the first
// request of its path only, and a path nobody requested is measured when asked for.
TEST(BackgroundSizes, MeasuresEachPathOnceAndAnswersTheFirstRequestsCheck) {
    TempDir dir;
    std::vector<std::string> trees;
    // 24 trees; tree i holds one file of 4096 × (i + 1) bytes in its folder inner.
    for (int i = 0; i < 24; ++i) {
        trees.push_back(dir / ("tree" + std::to_string(i)));
        writeBytes(dir, "tree" + std::to_string(i) + "/inner/data", 4096 * (i + 1));
    }
    auto noticing = [](std::string name) {
        return PathUtilities::NameCheck{1, [name](std::string_view seen) { return seen == name; }};
    };
    BackgroundSizes sizes(4);
    std::vector<std::thread> askers;
    for (int asker = 0; asker < 3; ++asker)
        askers.emplace_back([&, asker] {
            // Three threads take the interleaved indexes 0, 3, 6…, 1, 4, 7… and 2, 5, 8…, so each
            // tree is requested exactly once. Odd indexes carry a check for inner at depth 1,
            // which every tree has.
            for (std::size_t i = asker; i < trees.size(); i += 3)
                sizes.request(trees[i], i % 2 ? std::optional(noticing("inner")) : std::nullopt);
        });
    for (std::thread& asker : askers) asker.join();
    sizes.request(trees[1], noticing("elsewhere"));  // too late: the first check stands
    const std::string unrequested = dir.makeDir("unrequested");
    for (std::size_t i = 0; i < trees.size(); ++i) {
        // Each background size must equal a one-thread diskSize of the same tree.
        EXPECT_EQ(sizes.sizeOf(trees[i], 2), PathUtilities::diskSize(trees[i], std::nullopt, 1))
            << trees[i];
        // Odd trees answer true to their check, and even trees, requested without one, have no
        // answer; tree 1 keeps true despite its second request.
        EXPECT_EQ(sizes.checkAnswer(trees[i]), i % 2 ? std::optional(true) : std::nullopt)
            << trees[i];
    }
    sizes.finish();
    sizes.request(unrequested, noticing("x"));  // taken no more
    // sizeOf gives 0 for this folder, and checkAnswer has no answer, because the request came
    // after finish.
    EXPECT_EQ(sizes.sizeOf(unrequested, 1), 0);
    EXPECT_EQ(sizes.checkAnswer(unrequested), std::nullopt);
}

TEST(ParallelDiskSize, KeepsTheCutOffOfTheOrderedWalk) {
    TempDir dir;
    addBulk(dir, "tree");
    // Files of 3000 + 700 × i bytes, from 3000 to 37300, in the first 50 bulk folders give the
    // limits something to cut across.
    for (int i = 0; i < 50; ++i)
        writeBytes(dir, "tree/bulk" + std::to_string(i) + "/sub/data", 3000 + 700 * i);
    const std::int64_t all = PathUtilities::diskSize(dir / "tree", std::nullopt, 1);
    // For each limit, the one-thread result is the reference that every worker count must
    // reproduce. A limit of 1000000 is expected to give the uncut size, and limits of 0 and 1 must
    // give 0.
    for (std::int64_t limit : {0, 1, 2, 40, 500, 1500, 1000000}) {
        const std::int64_t ordered = PathUtilities::diskSize(dir / "tree", limit, 1);
        for (std::size_t workers : kWorkerCounts) {
            EXPECT_EQ(PathUtilities::diskSize(dir / "tree", limit, workers), ordered)
                << "limit " << limit << ", " << workers << " workers";
        }
        if (limit >= 1000000) {
            EXPECT_EQ(ordered, all);
        }
        if (limit <= 1) {
            EXPECT_EQ(ordered, 0);
        }
    }
}

TEST(ParallelDiskSize, SkipsUnreadableFoldersAsAnOrdinaryUser) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    TempDir dir;
    addBulk(dir, "tree");
    const std::string visible = writeBytes(dir, "tree/bulk3/sub/visible", 8192);
    writeBytes(dir, "tree/bulk5/locked/hidden", 1 << 20);
    writeBytes(dir, "tree/bulk9/sub/locked/deeper/hidden", 1 << 20);
    dir.makeDir("tree/bulk5/locked", 0700);
    dir.makeDir("tree/bulk9/sub/locked", 0300);  // can be entered, not listed
    // Only visible counts in expected; the 1 MiB files under the two locked folders must be left
    // out by every worker count.
    const std::int64_t expected = allocated(visible);
    const std::string tree = dir / "tree";

    // Runs the measurement as the unprivileged user and returns the first mismatch as text.
    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        for (std::size_t workers : kWorkerCounts) {
            const std::int64_t size = PathUtilities::diskSize(tree, std::nullopt, workers);
            if (size != expected)
                return std::to_string(workers) + " workers: size " + std::to_string(size) +
                       ", expected " + std::to_string(expected);
        }
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

TEST(ParallelDiskSize, StaysOnTheVolumeOfItsRootAndOutOfLoops) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    TempDir dir;
    addBulk(dir, "tree");
    const std::string file = writeBytes(dir, "tree/bulk1/sub/file", 8192);
    const std::string mountPoint = dir.makeDir("tree/bulk50/sub/volume");
    const std::string loop = dir.makeDir("tree/bulk20/sub/loop");
    // Only this file counts; whatever the volume point and the loop folder lead to must add
    // nothing.
    const std::int64_t expected = allocated(file);

    auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
        // mountVolumeAndLoop mounts inside the private namespace and returns an error text when it
        // cannot, which fails the outcome.
        if (auto error = testing::mountVolumeAndLoop(dir / "tree", mountPoint, loop);
            !error.empty())
            return error;

        for (std::size_t workers : kWorkerCounts) {
            const std::int64_t size = PathUtilities::diskSize(dir / "tree", std::nullopt, workers);
            if (size != expected)
                return std::to_string(workers) + " workers: size " + std::to_string(size) +
                       ", expected " + std::to_string(expected);
            // The volume is not measured, yet its names count when the check reaches them.
            for (int depth : {3, 4}) {
                // The check must miss on-the-volume within depth 3 and notice it within depth 4,
                // while the size stays that of the one file.
                const auto checked = PathUtilities::diskSizeChecking(
                    dir / "tree", workers,
                    {depth, [](std::string_view name) { return name == "on-the-volume"; }});
                if (checked.bytes != expected || checked.noticed != (depth == 4))
                    return std::to_string(workers) + " workers, check within " +
                           std::to_string(depth) + ": size " + std::to_string(checked.bytes) +
                           (checked.noticed ? ", noticed" : ", not noticed");
            }
        }
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

}  // namespace
}  // namespace tarnwick
