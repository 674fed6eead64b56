// Times AppInspector::inspect of a bundle holding 300,000 entries against
// `du -s -B1` of the same bundle, and beside it the bundle walk alone (one
// thread and one per core) and the three separate searches it stands for
// (uninstaller search, embedded-bundle search, size), all with a warm cache.
//
// Usage: bench_bundle_walk [TOP_FOLDERS (2,000 files each)] [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "../common/BenchCommon.h"
#include "../common/BenchMac.h"
#include "core/inspector/AppInspector.h"
#include "core/inspector/AppInspectorInternal.h"
#include "core/system/DiskSize.h"
#include "core/system/ParallelTreeWalk.h"
#include "platform/Host.h"
#include "standin/builder/SimulatedMacBuilder.h"

using namespace tarnwick;
using namespace tarnwick::bench;
using nlohmann::json;

namespace {

// A signed-looking bundle would make codesign hash every file; this one is
// unsigned, so inspect's codesign runs stay a few milliseconds.
json description() {
    json embedded = json::array();
    for (const char* path :
         {"Contents/PlugIns/Share.appex", "Contents/XPCServices/Fetch.xpc",
          "Contents/Library/LoginItems/Helper.app", "Contents/Resources/Uninstall Big.app"})
        embedded.push_back({{"path", path},
                            {"info",
                             {{"CFBundleIdentifier",
                               std::string("com.bench.big.") + std::to_string(embedded.size())}}}});
    return {
        {"apps", json::array({{{"path", "/Applications/Big.app"},
                               {"info",
                                {{"CFBundleIdentifier", "com.bench.big"},
                                 {"CFBundleShortVersionString", "1.0"}}},
                               {"files", json::array({{{"path", "Contents/Resources/uninstall.sh"},
                                                       {"content", "#!/bin/sh\n"}}})},
                               {"embedded", embedded}}})}};
}

// The reference searches, one walk each, that the bundle walk combines.
AppInspector::BundleContents threeWalks(const Host& host, const std::string& app,
                                        const std::set<std::string>& excluded) {
    return {AppInspector::findBuiltInUninstallers(app + "/Contents"),
            AppInspector::findEmbeddedBundles(host, app, excluded),
            PathUtilities::diskSize(app, std::nullopt, 1)};
}

}  // namespace

int main(int argc, char** argv) {
    TreeShape shape;
    int rounds = 5;
    if (argc > 1) shape.topFolders = std::max(1, std::atoi(argv[1]));
    if (argc > 2) rounds = std::max(1, std::atoi(argv[2]));

    std::string work = (fs::temp_directory_path() / "tarnwick-bench-bundle-XXXXXX").string();
    if (!::mkdtemp(work.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = work + "/mac";
    const Host host = bench::buildMacOrExit(description(), root);
    const std::string app = host.path("/Applications/Big.app");
    std::printf("generating the bundle's data ...\n");
    std::fflush(stdout);
    const GeneratedTree tree = generateTree(app + "/Contents/Resources/Data", shape);
    std::printf("%s holds %ld files, %ld hard links, %ld symbolic links\n", app.c_str(), tree.files,
                tree.hardLinks, tree.symlinks);

    const std::set<std::string> excluded{app};
    const std::size_t cores = defaultTreeWalkWorkers();
    long long duTotal = 0;
    // Warm the cache and check that the one walk finds what the three find.
    const auto reference = threeWalks(host, app, excluded);
    const auto oneWalk = AppInspector::walkBundle(host, app, app + "/Contents", excluded, cores);
    const AppInspection inspection = AppInspector::inspect(host, app);
    int status = 0;
    if (oneWalk.builtInUninstallers != reference.builtInUninstallers ||
        oneWalk.embeddedBundles != reference.embeddedBundles ||
        oneWalk.sizeBytes != reference.sizeBytes ||
        inspection.appSizeBytes != reference.sizeBytes) {
        std::fprintf(stderr, "the one walk and the three walks disagree\n");
        status = 1;
    }
    if (timeDu(app, &duTotal) < 0) {
        std::fprintf(stderr, "du failed\n");
        return 1;
    }

    std::map<std::string, std::vector<double>> times;
    auto timed = [&](const std::string& name, auto run) {
        const auto start = Clock::now();
        run();
        times[name].push_back(secondsSince(start));
    };
    for (int round = 0; round < rounds; ++round) {
        times["du -s -B1"].push_back(timeDu(app, &duTotal));
        timed("inspect (default)", [&] { AppInspector::inspect(host, app); });
        timed("one walk, 1 thread",
              [&] { AppInspector::walkBundle(host, app, app + "/Contents", excluded, 1); });
        timed("one walk, " + std::to_string(cores) + " threads",
              [&] { AppInspector::walkBundle(host, app, app + "/Contents", excluded, cores); });
        timed("three walks, 1 thread", [&] { threeWalks(host, app, excluded); });
    }
    std::error_code ec;
    fs::remove_all(work, ec);

    const double du = median(times["du -s -B1"]);
    std::printf("median of %d rounds; components %zu, uninstallers %zu, size %lld bytes\n", rounds,
                inspection.components.size(), inspection.builtInUninstallers.size(),
                static_cast<long long>(inspection.appSizeBytes));
    for (const auto& [name, values] : times) {
        const double m = median(values);
        std::printf("  %-24s %8.1f ms   ratio to du %5.2f%s\n", name.c_str(), m * 1000, m / du,
                    name == "inspect (default)" ? "   (goal <= 1.10)" : "");
    }
    std::printf("  results of the one walk equal the three walks: %s\n",
                status == 0 ? "yes" : "NO");
    return status;
}
