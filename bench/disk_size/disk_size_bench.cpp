// Measures diskSize with 1, 2, 4 and 8 walking threads against `du -s -B1`
// over the same generated tree (300,000 files by default), all with a warm
// cache, and prints the median times and how many times faster than du each is.
//
// Usage: bench_disk_size [TOP_FOLDERS (2,000 files each)] [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../common/BenchCommon.h"
#include "core/system/DiskSize.h"

using namespace tarnwick::bench;

int main(int argc, char** argv) {
    TreeShape shape;
    int rounds = 5;
    if (argc > 1) shape.topFolders = std::max(1, std::atoi(argv[1]));
    if (argc > 2) rounds = std::max(1, std::atoi(argv[2]));

    std::string root = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    if (!::mkdtemp(root.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::printf("generating tree in %s ...\n", root.c_str());
    std::fflush(stdout);
    const auto generationStart = Clock::now();
    const GeneratedTree tree = generateTree(root, shape);
    std::printf("%ld files, %ld hard links, %ld symbolic links in %d folders (%.1f s)\n",
                tree.files, tree.hardLinks, tree.symlinks,
                shape.topFolders * (shape.subFolders + 1) + 1, secondsSince(generationStart));

    // Warm the cache for all before measuring.
    const std::size_t workerCounts[] = {1, 2, 4, 8};
    long long duTotal = 0;
    const std::int64_t expected = tarnwick::PathUtilities::diskSize(root, std::nullopt, 1);
    if (timeDu(root, &duTotal) < 0) {
        std::fprintf(stderr, "du failed\n");
        fs::remove_all(root);
        return 1;
    }

    int status = 0;
    std::map<std::size_t, std::vector<double>> ours;
    std::vector<double> theirs;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t workers : workerCounts) {
            const auto start = Clock::now();
            const std::int64_t total =
                tarnwick::PathUtilities::diskSize(root, std::nullopt, workers);
            ours[workers].push_back(secondsSince(start));
            if (total != expected) {
                std::fprintf(stderr, "%zu workers measured %lld bytes, one worker %lld\n", workers,
                             static_cast<long long>(total), static_cast<long long>(expected));
                status = 1;
            }
        }
        theirs.push_back(timeDu(root, &duTotal));
    }
    fs::remove_all(root);

    const double duMedian = median(theirs);
    std::printf("median of %d rounds, %u cores\n", rounds, std::thread::hardware_concurrency());
    std::printf("  du -s -B1            %8.1f ms  total %lld bytes (folders included)\n",
                duMedian * 1000, duTotal);
    for (const auto& [workers, times] : ours) {
        const double m = median(times);
        const double best = *std::min_element(times.begin(), times.end());
        std::printf(
            "  diskSize %zu thread%s   %8.1f ms  du / diskSize %5.2fx median, %5.2fx best%s\n",
            workers, workers == 1 ? " " : "s", m * 1000, duMedian / m, duMedian / best,
            workers == 8 ? "   (goal >= 5x on 8 cores)" : "");
    }
    std::printf("  totals identical for every thread count: %s (%lld bytes)\n",
                status == 0 ? "yes" : "NO", static_cast<long long>(expected));
    std::printf(
        "  du - diskSize = %lld bytes: the folders' own blocks, which diskSize leaves out\n",
        duTotal - static_cast<long long>(expected));
    return status;
}
