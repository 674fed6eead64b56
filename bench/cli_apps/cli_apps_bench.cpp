// Times `tarnwick-cli --root MAC apps --json` on a generated simulated Mac and
// compares it with `find` listing the same bundles (the first two levels of
// both application folders, never inside a bundle) in the same run.
//
// Usage: bench_cli_apps [APP_COUNT] [RUNS]   (defaults 1000 and 7)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "core/system/CommandRunner.h"
#include "platform/Host.h"

namespace fs = std::filesystem;
using tarnwick::CommandResult;
using tarnwick::CommandRunner::run;

namespace {

constexpr double kTimeLimitSeconds = 600;

[[noreturn]] void fail(const std::string& what, const CommandResult& result) {
    std::fprintf(stderr, "bench_cli_apps: %s (exit %d)\n%s\n", what.c_str(), result.exitCode,
                 result.stderr.c_str());
    std::exit(1);
}

// The median wall time of `runs` runs, in seconds; the first, warm-up run is not counted.
template <typename Run>
double medianSeconds(int runs, Run runOnce) {
    runOnce();
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        runOnce();
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int appCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    std::string scratch = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    if (!::mkdtemp(scratch.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = scratch + "/mac";

    std::printf("Generating a simulated Mac with %d applications in %s\n", appCount, root.c_str());
    auto generated = run(TARNWICK_SIMMAC_PATH,
                         {"generate", "--apps", std::to_string(appCount), root}, kTimeLimitSeconds);
    if (generated.exitCode != 0) fail("tarnwick-simmac generate failed", generated);

    // Sanity first: the timed command must really list every application.
    const std::vector<std::string> appsArguments{"--root", root, "apps", "--json"};
    auto listed = run(TARNWICK_CLI_PATH, appsArguments, kTimeLimitSeconds);
    if (listed.exitCode != 0) fail("tarnwick-cli apps failed", listed);
    const auto apps = nlohmann::json::parse(listed.stdout, nullptr, false);
    if (!apps.is_array()) fail("tarnwick-cli apps printed no JSON array", listed);
    std::printf("tarnwick-cli lists %zu applications\n", apps.size());

    const double cliSeconds = medianSeconds(runs, [&] {
        if (auto r = run(TARNWICK_CLI_PATH, appsArguments, kTimeLimitSeconds); r.exitCode != 0)
            fail("tarnwick-cli apps failed", r);
    });
    // The reference lists the same bundles as discovery: the entries of both
    // application folders and of the folders in them, never inside a bundle.
    auto host = tarnwick::openSimulatedHost(root);
    if (auto* error = std::get_if<tarnwick::HostOpenError>(&host)) {
        std::fprintf(stderr, "bench_cli_apps: %s\n", error->message.c_str());
        return 1;
    }
    const auto& mac = std::get<tarnwick::Host>(host);
    std::vector<std::string> findArguments;
    for (const auto& folder : {mac.path("/Applications"), mac.homePath("Applications")})
        if (fs::is_directory(folder)) findArguments.push_back(folder);
    findArguments.insert(findArguments.end(), {"-mindepth", "1", "-maxdepth", "2", "-name", "*.app",
                                               "!", "-type", "l", "-prune", "-print"});
    auto found = run("/usr/bin/find", findArguments, kTimeLimitSeconds);
    if (found.exitCode != 0) fail("find failed", found);
    const auto foundCount = std::count(found.stdout.begin(), found.stdout.end(), '\n');
    std::printf("find lists %td bundles\n", foundCount);
    const double findSeconds = medianSeconds(runs, [&] {
        if (auto r = run("/usr/bin/find", findArguments, kTimeLimitSeconds); r.exitCode != 0)
            fail("find failed", r);
    });

    const double perApp = apps.empty() ? 0 : cliSeconds / static_cast<double>(apps.size());
    std::printf("median of %d runs\n", runs);
    std::printf("  tarnwick-cli apps --json           %8.1f ms total, %6.1f us per application\n",
                cliSeconds * 1e3, perApp * 1e6);
    std::printf(
        "  find -maxdepth 2 -name '*.app' -prune %8.1f ms (lists the bundles, reads no "
        "Info.plist)\n",
        findSeconds * 1e3);
    std::printf("  ratio cli / find                   %8.2f\n", cliSeconds / findSeconds);

    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
