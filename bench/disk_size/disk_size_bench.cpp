// Measures diskSize against `du -s -B1` over the same generated tree, both
// with a warm cache, and prints the median times and their ratio.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/system/PathUtilities.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct TreeShape {
    int topFolders = 100;
    int subFolders = 20;
    int filesPerFolder = 100;  // 200,000 files by default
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

    // Warm the cache for both before measuring.
    long long duTotal = 0;
    std::int64_t ourTotal = tarnwick::PathUtilities::diskSize(root);
    if (timeDu(root, &duTotal) < 0) {
        std::fprintf(stderr, "du failed\n");
        fs::remove_all(root);
        return 1;
    }

    std::vector<double> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        ourTotal = tarnwick::PathUtilities::diskSize(root);
        ours.push_back(secondsSince(start));
        theirs.push_back(timeDu(root, &duTotal));
    }
    fs::remove_all(root);

    const double ourMedian = median(ours), duMedian = median(theirs);
    std::printf("diskSize     median %8.1f ms  total %lld bytes (files and links only)\n",
                ourMedian * 1000, static_cast<long long>(ourTotal));
    std::printf("du -s -B1    median %8.1f ms  total %lld bytes (folders included)\n",
                duMedian * 1000, duTotal);
    std::printf("ratio diskSize / du: %.3f (target <= 1.10) over %d rounds\n", ourMedian / duMedian,
                rounds);
    std::printf("du - diskSize = %lld bytes: the folders' own blocks, which diskSize leaves out\n",
                duTotal - static_cast<long long>(ourTotal));
    return 0;
}
