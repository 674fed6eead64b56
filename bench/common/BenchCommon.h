#pragma once

// What several benchmarks share: a generated tree of application data, the
// `du -s -B1` reference run, and medians.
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

extern char** environ;

namespace tarnwick::bench {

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
inline GeneratedTree generateTree(const std::string& root, const TreeShape& shape) {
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

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `du -s -B1 root` with its output discarded; returns its wall time.
inline double timeDu(const std::string& root, long long* total) {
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

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace tarnwick::bench
