// Measures diskSize with 1, 2, 4 and 8 walking threads against `du -s -B1`
// over the same generated tree (300,000 files by default), all with a warm
// cache, and prints the median times and how many times faster than du each is.
//
// Usage: bench_disk_size [TOP_FOLDERS (2,000 files each)] [ROUNDS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/system/DiskSize.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct TreeShape {
    int topFolders = 150;
    int subFolders = 20;
    int filesPerFolder = 100;  // 300,000 files by default
};

struct GeneratedTree {
    long files = 0;
    long hardLinks = 0;
    long symlinks = 0;
};

// A tree shaped like application data: nested folders of small files of
// varied sizes, every 25th file with a second name, every 40th with a link.
GeneratedTree generateTree(const std::string& root, const TreeShape& shape) {
    GeneratedTree tree;
    std::string content(9000, 'd');
    for (int top = 0; top < shape.topFolders; ++top) {
        for (int sub = 0; sub < shape.subFolders; ++sub) {
            const std::string folder =
                root + "/top" + std::to_string(top) + "/sub" + std::to_string(sub);
            fs::create_directories(folder);
            for (int f = 0; f < shape.filesPerFolder; ++f) {
                const std::string file = folder + "/file" + std::to_string(f) + ".dat";
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0) {
                    std::perror(file.c_str());
                    std::exit(1);
                }
                const std::size_t size =
                    static_cast<std::size_t>((f * 37 + sub * 11 + top) % 9000) + 1;
                if (::write(fd, content.data(), size) < 0) std::perror("write");
                ::close(fd);
                ++tree.files;
                if (f % 25 == 0 && ::link(file.c_str(), (file + ".hard").c_str()) == 0)
                    ++tree.hardLinks;
                if (f % 40 == 0 && ::symlink(file.c_str(), (file + ".link").c_str()) == 0)
                    ++tree.symlinks;
            }
        }
    }
    return tree;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `du -s -B1 root` with its output discarded; returns its wall time.
double timeDu(const std::string& root, long long* total) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string du = "du", s = "-s", b = "-B1", path = root;
    char* argv[] = {du.data(), s.data(), b.data(), path.data(), nullptr};

    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "du", &actions, nullptr, argv, environ);
    ::close(fds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    int status = 0;
    if (spawned == 0) ::waitpid(pid, &status, 0);
    const double elapsed = secondsSince(start);
    ::close(fds[0]);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    *total = std::atoll(output.c_str());
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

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
            const std::int64_t total = tarnwick::PathUtilities::diskSize(root, std::nullopt, workers);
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
        std::printf("  diskSize %zu thread%s   %8.1f ms  du / diskSize %5.2fx median, %5.2fx best%s\n",
                    workers, workers == 1 ? " " : "s", m * 1000, duMedian / m, duMedian / best,
                    workers == 8 ? "   (goal >= 5x on 8 cores)" : "");
    }
    std::printf("  totals identical for every thread count: %s (%lld bytes)\n",
                status == 0 ? "yes" : "NO", static_cast<long long>(expected));
    std::printf("  du - diskSize = %lld bytes: the folders' own blocks, which diskSize leaves out\n",
                duTotal - static_cast<long long>(expected));
    return status;
}
