// Times ArtifactScanner::collectAdvisoryEvidence on a simulated Mac whose seven tool runs
// are scripts that each sleep a set delay and print a matching line. Reference: the same
// runs one after another (their sum). The evidence must be identical both ways.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "core/inspector/AppInspector.h"
#include "core/planner/PlannerInternal.h"
#include "platform/Host.h"
#include "standin/builder/SimulatedMacBuilder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace tarnwick;

// Delays in seconds of the five tools (pkgutil runs three times), below every time limit.
struct Tool {
    const char* macPath;
    double delay;
};
constexpr Tool kTools[] = {{"/usr/sbin/pkgutil", 0.4},  {"/usr/bin/systemextensionsctl", 0.6},
                           {"/usr/bin/pluginkit", 0.8}, {"/usr/bin/sfltool", 0.5},
                           {"/usr/bin/profiles", 0.3}};

void scriptTool(const Host& host, const Tool& tool) {
    const std::string path = host.path(tool.macPath);
    fs::remove(path);
    std::ofstream(path) << "#!/bin/sh\nsleep " << tool.delay
                        << "\necho 'pkgid: com.benchvendor.bench'\necho 'com.benchvendor.bench "
                        << fs::path(tool.macPath).filename().string() << "'\n";
    ::chmod(path.c_str(), 0755);
}

double timed(const Host& host, const AppInspection& inspection, std::size_t workers,
             AdvisoryEvidence& evidence) {
    const auto start = Clock::now();
    evidence = ArtifactScanner::collectAdvisoryEvidence(host, inspection, workers);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool same(const AdvisoryEvidence& a, const AdvisoryEvidence& b) {
    return a.pkgReceipts == b.pkgReceipts && a.systemExtensionsMatches == b.systemExtensionsMatches &&
           a.pluginKitMatches == b.pluginKitMatches && a.btmMatches == b.btmMatches &&
           a.mdmProfileMatches == b.mdmProfileMatches;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::string work = (fs::temp_directory_path() / "tarnwick-bench-advisory-XXXXXX").string();
    if (!::mkdtemp(work.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = work + "/mac";
    const json description = {{"apps",
                               {{{"path", "/Applications/Bench.app"},
                                 {"info", {{"CFBundleIdentifier", "com.benchvendor.bench"}}}}}}};
    int status = 0;
    if (auto error = standin::buildSimulatedMac(description, root)) {
        std::fprintf(stderr, "cannot build the simulated Mac: %s\n", error->message.c_str());
        status = 1;
    } else {
        const Host host = std::get<Host>(openSimulatedHost(root));
        for (const Tool& tool : kTools) scriptTool(host, tool);
        const AppInspection inspection = AppInspector::inspect(host, host.path("/Applications/Bench.app"));
        double sequential = 1e9, concurrent = 1e9;
        AdvisoryEvidence one, seven;
        for (int i = 0; i < rounds; ++i) {
            sequential = std::min(sequential, timed(host, inspection, 1, one));
            concurrent = std::min(concurrent, timed(host, inspection, 7, seven));
        }
        const bool root = ::geteuid() == 0;  // sfltool runs only for the administrator
        double sum = 0, slowest = 0;
        for (const Tool& tool : kTools) {
            if (!root && std::string(tool.macPath) == "/usr/bin/sfltool") continue;
            const int runs = std::string(tool.macPath) == "/usr/sbin/pkgutil" ? 3 : 1;
            sum += runs * tool.delay;
            slowest = std::max(slowest, tool.delay);
        }
        std::printf("tool delays: sum %.2f s, slowest %.2f s (%d rounds, best of each)\n", sum,
                    slowest, rounds);
        std::printf("one after another: %.3f s\n", sequential);
        std::printf("side by side:      %.3f s\n", concurrent);
        std::printf("ratio side by side / one after another: %.2f (ideal %.2f)\n",
                    concurrent / sequential, slowest / sum);
        if (!same(one, seven)) {
            std::printf("FAIL: the evidence differs between the two runs\n");
            status = 1;
        } else {
            std::printf("evidence identical: %zu receipts, %zu + %zu + %zu + %zu lines\n",
                        seven.pkgReceipts.size(), seven.systemExtensionsMatches.size(),
                        seven.pluginKitMatches.size(), seven.btmMatches.size(),
                        seven.mdmProfileMatches.size());
        }
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}
