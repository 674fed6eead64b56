// Cost of one CommandRunner::run of a tool that does nothing, against a bare
// posix_spawn + waitpid of the same tool measured interleaved in the same
// run, first from a small process and then from one holding 1 GiB of touched
// memory. fork + exec is shown for comparison: its cost grows with the
// caller's memory, which is why the runner does not fork.
//
// Usage: bench_command_runner [samples]   (default 400)

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/system/CommandRunner.h"

extern char** environ;

namespace {

constexpr const char* kTool = "/bin/true";
constexpr double kMedianTargetMs = 3.0;
constexpr double kRatioTarget = 1.5;

bool runnerOnce() {
    return tarnwick::CommandRunner::run(kTool, {}, 10).exitCode == 0;
}

bool bareSpawnOnce() {
    char* argv[] = {const_cast<char*>(kTool), nullptr};
    pid_t pid;
    if (::posix_spawn(&pid, kTool, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool forkExecOnce() {
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::execl(kTool, kTool, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double millisecondsOf(const std::function<bool()>& once, bool& ok) {
    auto start = std::chrono::steady_clock::now();
    ok = once() && ok;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    double runner = 0, bare = 0, forkExec = 0;
    bool ok = true;
};

// Runner and bare spawn alternate, and swap order every sample, so drift in
// the machine's load falls on both alike.
Figures measure(int samples) {
    Figures figures;
    for (int i = 0; i < 20; ++i) figures.ok = runnerOnce() && bareSpawnOnce() && figures.ok;
    std::vector<double> runner, bare, forkExec;
    for (int i = 0; i < samples; ++i) {
        if (i % 2) {
            runner.push_back(millisecondsOf(runnerOnce, figures.ok));
            bare.push_back(millisecondsOf(bareSpawnOnce, figures.ok));
        } else {
            bare.push_back(millisecondsOf(bareSpawnOnce, figures.ok));
            runner.push_back(millisecondsOf(runnerOnce, figures.ok));
        }
        if (i % 4 == 0) forkExec.push_back(millisecondsOf(forkExecOnce, figures.ok));
    }
    figures.runner = median(runner);
    figures.bare = median(bare);
    figures.forkExec = median(forkExec);
    return figures;
}

bool report(const char* state, const Figures& f) {
    const double ratio = f.runner / f.bare;
    const bool met = f.ok && f.runner <= kMedianTargetMs && ratio <= kRatioTarget;
    std::printf("%-22s %12.3f %12.3f %8.2f %14.3f   %s\n", state, f.runner, f.bare, ratio,
                f.forkExec,
                !f.ok ? "TOOL FAILED"
                : met ? "targets met"
                      : "TARGETS MISSED");
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;
    std::printf(
        "%s, median ms per call over %d samples (targets: runner <= %.1f ms, ratio <= %.1f)\n",
        kTool, samples, kMedianTargetMs, kRatioTarget);
    std::printf("%-22s %12s %12s %8s %14s\n", "caller", "runner", "bare spawn", "ratio",
                "fork+exec");
    bool met = report("small", measure(samples));

    constexpr std::size_t kHeld = std::size_t{1} << 30;
    std::unique_ptr<char[]> held(new char[kHeld]);
    std::memset(held.get(), 1, kHeld);
    met = report("holding 1 GiB touched", measure(samples)) && met;
    // Keeps the memory alive and touched up to here.
    volatile char last = held[kHeld - 1];
    (void)last;
    return met ? 0 : 1;
}
