// Times AppInspector::inspect on a simulated Mac whose bundle embeds 40
// components, checking them one at a time (the reference) and with bounded
// concurrency, and counts the codesign runs through a logging wrapper.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "../common/BenchMac.h"
#include "core/inspector/AppInspector.h"
#include "core/inspector/AppInspectorInternal.h"
#include "platform/Host.h"
#include "standin/builder/SimulatedMacBuilder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace tarnwick;

// main treats any count other than kComponents + 1 inspected components as a failure, so this
// value and that check move together.
constexpr int kComponents = 40;

// Builds one embedded bundle. Its path is folder/name.extension, its version is "1." plus the
// index, and it is signed with the app's team and an app group named after it. Only "appex" gets
// an NSExtension entry. For example, ("Contents/PlugIns", "part0", "appex", 0) gives
// "Contents/PlugIns/part0.appex" at version "1.0".
json component(const std::string& folder, const std::string& name, const std::string& extension,
               int index) {
    const std::string id = "com.benchvendor.bench." + name;
    json info = {{"CFBundleIdentifier", id},
                 {"CFBundleShortVersionString", "1." + std::to_string(index)}};
    if (extension == "appex")
        info["NSExtension"] = {{"NSExtensionPointIdentifier", "com.apple.share-services"}};
    return {{"path", folder + "/" + name + "." + extension},
            {"info", info},
            {"signature",
             {{"teamIdentifier", "BENCH12345"},
              {"entitlements",
               {{"com.apple.security.application-groups", {"BENCH12345.group." + name}}}}}}};
}

json description() {
    struct Kind {
        const char* folder;
        const char* extension;
    };
    // Components cycle through these five kinds by i % 5, so 40 components give 8 of each; i = 7
    // picks LoginItems and makes "part7.app".
    const Kind kinds[] = {{"Contents/PlugIns", "appex"},
                          {"Contents/XPCServices", "xpc"},
                          {"Contents/Library/LoginItems", "app"},
                          {"Contents/Library/Extensions", "kext"},
                          {"Contents/Library/SystemExtensions", "systemextension"}};
    json embedded = json::array();
    for (int i = 0; i < kComponents; ++i) {
        const Kind& kind = kinds[i % 5];
        embedded.push_back(component(kind.folder, "part" + std::to_string(i), kind.extension, i));
    }
    // 200 resource files of 4096 to 4295 bytes, so the app has a nonzero size for sameResult to
    // compare.
    json files = json::array();
    for (int i = 0; i < 200; ++i)
        files.push_back({{"path", "Contents/Resources/resource" + std::to_string(i) + ".dat"},
                         {"size", 4096 + i}});
    json app = {
        {"path", "/Applications/Bench.app"},
        {"info",
         {{"CFBundleIdentifier", "com.benchvendor.bench"}, {"CFBundleShortVersionString", "1.0"}}},
        {"signature", {{"teamIdentifier", "BENCH12345"}}},
        {"files", files},
        {"embedded", embedded}};
    // A single app whose path is the one main resolves with host.path.
    return {{"apps", json::array({app})}};
}

// Takes the vector by value, so sorting leaves the caller's samples alone. An even count averages
// the two middle values: {3,1,4,2} sorts to 1,2,3,4 and gives 2.5. Callers always pass at least
// one sample because rounds is at least 1.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Only the inspect call is timed; the move into out happens after the clock is read.
double timedInspect(const Host& host, const std::string& app, std::size_t workers,
                    AppInspection* out = nullptr) {
    const auto start = Clock::now();
    AppInspection inspection = AppInspector::inspect(host, app, workers);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (out) *out = std::move(inspection);
    return seconds;
}

// Replaces the simulated codesign with a script that logs each run's
// arguments and then runs the stand-in under its own name.
class CountingCodesign {
  public:
    // Moves the real binary aside before writing the script at its old path; in the other order
    // the ofstream would overwrite it. The script appends its arguments as one line to the log,
    // then execs the renamed binary with argv[0] set to the original name, so the inspector still
    // sees "codesign". The chmod to 0755 makes the script executable.
    CountingCodesign(const std::string& codesign, const std::string& log)
        : codesign_(codesign), real_(codesign + "-counted"), log_(log) {
        fs::rename(codesign_, real_);
        std::ofstream(codesign_) << "#!/bin/bash\nprintf '%s\\n' \"$*\" >> '" << log_
                                 << "'\nexec -a \"$0\" '" << real_ << "' \"$@\"\n";
        ::chmod(codesign_.c_str(), 0755);
    }
    // Deletes the script and renames the binary back. The error_code overloads keep the destructor
    // from throwing if a step fails.
    ~CountingCodesign() {
        std::error_code ec;
        fs::remove(codesign_, ec);
        fs::rename(real_, codesign_, ec);
    }
    // Runs since the last call, by their first argument.
    std::map<std::string, int> takeCounts() {
        std::map<std::string, int> counts;
        std::ifstream in(log_);
        // The key is the text before the first space, which is the first argument. A line with no
        // space yields npos and keeps the whole line. Deleting the log resets the counts, and the
        // script's >> creates it again on the next run.
        for (std::string line; std::getline(in, line);) ++counts[line.substr(0, line.find(' '))];
        fs::remove(log_);
        return counts;
    }

  private:
    std::string codesign_, real_, log_;
};

// Blockers are compared as ordered title and detail pairs, so the two runs must report them in the
// same order, not just the same set.
bool sameResult(const AppInspection& a, const AppInspection& b) {
    auto titles = [](const AppInspection& i) {
        std::vector<std::string> t;
        for (const auto& blocker : i.blockers) t.push_back(blocker.title + "\n" + blocker.detail);
        return t;
    };
    return a.components == b.components && titles(a) == titles(b) &&
           a.allBundleIDs == b.allBundleIDs && a.exactAppGroups == b.exactAppGroups &&
           a.appSizeBytes == b.appSizeBytes;
}

}  // namespace

int main(int argc, char** argv) {
    // Clamped to at least 1; a non-numeric argument gives atoi 0 and so one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // mkdtemp fills in the trailing XXXXXX inside work's own buffer, so afterwards work names the
    // folder it created.
    std::string work = (fs::temp_directory_path() / "tarnwick-bench-inspection-XXXXXX").string();
    if (!::mkdtemp(work.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = work + "/mac";
    const Host host = bench::buildMacOrExit(description(), root);
    const std::string app = host.path("/Applications/Bench.app");
    const std::size_t concurrent = AppInspector::kDefaultComponentConcurrency;
    int status = 0;

    AppInspection sequentialResult, concurrentResult;
    {
        // The block ends before the timed rounds, so the destructor restores codesign and the
        // timings run without the logging script.
        CountingCodesign counting(host.path("/usr/bin/codesign"), work + "/codesign.log");
        // The sequential run must come first: both iterations derive the expected count from
        // sequentialResult, which only that run fills.
        for (std::size_t workers : {std::size_t{1}, concurrent}) {
            timedInspect(host, app, workers, workers == 1 ? &sequentialResult : &concurrentResult);
            const auto counts = counting.takeCounts();
            int total = 0;
            for (const auto& [_, n] : counts) total += n;
            // Each component costs two runs plus one more overall: with 41 components the expected
            // total is 1 + 2 × 41 = 83. Arguments not counted under these three keys still add to
            // the total.
            std::printf(
                "codesign runs with %zu worker(s): %d (--verify %d, -dv %d, -d --entitlements %d); "
                "expected 1 + 2 x %zu components = %zu\n",
                workers, total, counts.count("--verify") ? counts.at("--verify") : 0,
                counts.count("-dv") ? counts.at("-dv") : 0,
                counts.count("-d") ? counts.at("-d") : 0, sequentialResult.components.size(),
                1 + 2 * sequentialResult.components.size());
            // A wrong count sets a failing exit status but does not stop the benchmark.
            if (static_cast<std::size_t>(total) != 1 + 2 * sequentialResult.components.size())
                status = 1;
        }
    }
    const bool identical = sameResult(sequentialResult, concurrentResult);
    std::printf("components: %zu, blockers: %zu, results identical: %s\n",
                sequentialResult.components.size(), sequentialResult.blockers.size(),
                identical ? "yes" : "NO");
    if (!identical || sequentialResult.components.size() != kComponents + 1) status = 1;

    // This run is discarded so that the first timed round does not pay for cold caches.
    timedInspect(host, app, concurrent);  // warm the cache
    std::map<std::size_t, std::vector<double>> times;
    // These counts are map keys: if the default concurrency equals 1, 2 or 8, the two merge and
    // that key collects two samples per round.
    const std::size_t workerCounts[] = {1, 2, concurrent, 8};
    // Worker counts alternate within each round, so slow spells spread over all of them.
    for (int round = 0; round < rounds; ++round)
        for (std::size_t workers : workerCounts)
            times[workers].push_back(timedInspect(host, app, workers));

    const double reference = median(times[1]);
    std::printf("median of %d rounds (reference: one component at a time)\n", rounds);
    for (const auto& [workers, values] : times) {
        const double m = median(values);
        // Speed-up is the reference median over this median: 400 ms against 100 ms prints x4.00.
        std::printf("  %zu worker(s): %8.1f ms   speed-up x%.2f%s\n", workers, m * 1000,
                    reference / m, workers == concurrent ? "   <- inspect() default" : "");
    }

    std::error_code ec;
    // Cleanup errors are ignored; status alone decides the exit code.
    fs::remove_all(work, ec);
    return status;
}
