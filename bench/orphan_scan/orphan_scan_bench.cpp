// The leftover scan of a generated Mac (1,000 installed applications, leftovers
// of 200 uninstalled vendors holding 300,000 files) against `du -s -B1` over
// the items it reports; the scan's time on Macs 1x, 4x and 16x that size; and
// the keychain and LaunchServices dump parsers per record, against a plain
// pass over the same text.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/BenchCommon.h"
#include "common/BenchFolder.h"
#include "core/orphans/OrphanScanner.h"
#include "core/system/BoundedParallel.h"
#include "core/system/DiskSize.h"
#include "standin/builder/ScaleGenerator.h"
#include "standin/builder/SimulatedMacBuilder.h"

using namespace tarnwick;
using namespace tarnwick::bench;

namespace {

struct ScaledMac {
    std::string root;
    Host host;
    long leftoverFiles = 0;
};

// A generated Mac whose leftover folders are filled until they hold `files` files.
ScaledMac makeMac(const std::string& root, int apps, int orphans, long files) {
    standin::ScaleOptions options;
    options.apps = apps;
    options.orphanApps = orphans;
    options.filesPerApp = 5;
    if (auto error = standin::buildSimulatedMac(standin::generateScaleDescription(options), root)) {
        std::cerr << "cannot build the Mac: " << error->message << "\n";
        std::exit(1);
    }
    ScaledMac mac{root, std::get<Host>(openSimulatedHost(root)), 0};
    std::vector<std::string> folders;
    for (const auto& group : OrphanScanner::scan(mac.host).groups)
        for (const auto& item : group.items)
            if (item.kind == OrphanItemKind::file && std::filesystem::is_directory(item.path) &&
                !std::filesystem::is_symlink(item.path))
                folders.push_back(item.path);
    if (folders.empty()) {
        std::cerr << "the generated Mac holds no leftover folders\n";
        std::exit(1);
    }
    const std::string content(4000, 'x');
    for (long i = 0; i < files; ++i) {
        const std::string folder = folders[i % folders.size()] + "/bulk" + std::to_string(i % 7);
        std::filesystem::create_directories(folder);
        const std::string file = folder + "/f" + std::to_string(i);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        ::write(fd, content.data(), static_cast<std::size_t>(i % 4000) + 1);
        ::close(fd);
        ++mac.leftoverFiles;
    }
    return mac;
}

// Processor seconds (user and system) of this process, or of its ended children.
double processorSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall seconds of one scan; `processor` gets the processor seconds it took, its tool runs
// included: on N cores no scan can take less than that divided by N.
double timeScan(const Host& host, OrphanScanResult* result, double* processor = nullptr) {
    const double self = processorSeconds(RUSAGE_SELF);
    const double children = processorSeconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    *result = OrphanScanner::scan(host);
    const double elapsed = secondsSince(start);
    if (processor)
        *processor =
            processorSeconds(RUSAGE_SELF) - self + processorSeconds(RUSAGE_CHILDREN) - children;
    return elapsed;
}

// `du -s -B1` over every reported file item, in one run.
double timeDuOver(const std::string& base, const std::vector<std::string>& paths,
                  double* processor) {
    const std::string list = base + "/du-paths";
    {
        std::FILE* out = std::fopen(list.c_str(), "w");
        for (const auto& p : paths) std::fprintf(out, "%s%c", p.c_str(), '\0');
        std::fclose(out);
    }
    const std::string command = "du -s -B1 --files0-from=" + list + " > /dev/null";
    const double children = processorSeconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double elapsed = secondsSince(start);
    if (processor) *processor = processorSeconds(RUSAGE_CHILDREN) - children;
    std::filesystem::remove(list);
    return status == 0 ? elapsed : -1;
}

std::string lsregisterDump(int records) {
    std::string dump;
    for (int i = 0; i < records; ++i) {
        dump += std::string(80, '-') + "\n";
        dump += "path:                       /Applications/Vendor " + std::to_string(i % 500) +
                "/Product " + std::to_string(i) + ".app (0x" + std::to_string(0x1a000 + i) + ")\n";
        dump += "name:                       Product " + std::to_string(i) + "\n";
        dump += "identifier:                 com.vendor" + std::to_string(i % 500) + ".product" +
                std::to_string(i) + "\n";
    }
    return dump;
}

std::string keychainDump(int items) {
    std::string dump;
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        dump +=
            "keychain: \"/Users/alex/Library/Keychains/login.keychain-db\"\nversion: 512\n"
            "class: \"genp\"\nattributes:\n    0x00000007 <blob>=\"Vendor " +
            n + " Safe Storage\"\n    0x00000008 <blob>=<NULL>\n    \"acct\"<blob>=\"user" + n +
            "\"\n    \"cdat\"<timedate>=0x32303234303831353134333230395A00  "
            "\"20240815143209Z\\000\"\n    \"crtr\"<uint32>=<NULL>\n"
            "    \"svce\"<blob>=0x56656E646F72C3A9  \"Vendor\\303\\251\"\n"
            "    \"type\"<uint32>=<NULL>\n";
    }
    return dump;
}

// Seconds per pass over the text: the parser, and a plain count of its lines.
template <typename Parse>
std::pair<double, double> timeParser(const std::string& text, Parse&& parse) {
    std::vector<double> parser, reference;
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        std::size_t found = parse(text);
        parser.push_back(secondsSince(start));
        start = Clock::now();
        std::size_t lines = 0;
        for (char c : text) lines += c == '\n';
        reference.push_back(secondsSince(start));
        if (found == 0 || lines == 0) std::exit(1);
    }
    return {median(parser), median(reference)};
}

std::size_t parseLaunchServices(const std::string& text) {
    std::size_t found = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (OrphanScanner::registeredPathOfDumpLine(
                std::string_view(text).substr(start, end - start)))
            ++found;
        start = end + 1;
    }
    return found;
}

// The sizing step alone: every reported file item measured as the scan does it.
double timeSizing(const std::vector<std::string>& paths) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t walkers = workersPerTask(paths.size(), cores);
    std::vector<std::int64_t> sizes(paths.size());
    const auto start = Clock::now();
    forEachBounded(paths.size(), cores, [&](std::size_t i) {
        sizes[i] = PathUtilities::diskSize(paths[i], std::nullopt, walkers);
    });
    return secondsSince(start);
}

// Runs of the scan, of du and of the sizing alone at each scale; medians are printed.
constexpr int kRuns = 5;

// The whole result as text, one line per group and item, so that two builds' results
// on the same Mac can be compared with `diff`.
void writeResult(const OrphanScanResult& result, const std::string& file) {
    std::ofstream out(file);
    out << "installed " << result.installedAppCount << "\n";
    for (const auto& warning : result.coverageWarnings)
        out << "warning " << warning.path << " | " << warning.reason << "\n";
    for (const auto& group : result.groups) {
        out << "group " << group.identifier << " | " << group.displayName << " | "
            << group.confidence << "\n";
        for (const auto& item : group.items) {
            out << "  " << item.path << " | " << item.locationLabel << " | " << item.sizeBytes
                << " | " << rawValue(item.kind) << " | " << item.matchedBy << " | "
                << item.isSymlink << item.requiresAdmin << item.selected << " | "
                << item.displayTitle.value_or("-");
            for (const auto& [key, value] : item.payload) out << " | " << key << "=" << value;
            out << "\n";
        }
    }
}

// The cores this process may run on (a `taskset` or a container may allow fewer than
// the machine has; the scan still starts one thread per core of the machine).
unsigned usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

double loadAverage() {
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

// Arguments pick the scales to run (default 1 4 16); the growth line needs 1 among them.
// `--results=FOLDER` writes each scale's scan result there as text (resultNx.txt).
int main(int argc, char** argv) {
    const std::string base = freshBenchFolder("tarnwick-bench-orphans");

    std::vector<double> perUnit;
    std::vector<int> scales;
    std::string resultsFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--results="))
            resultsFolder = argument.substr(10);
        else
            scales.push_back(std::max(1, std::atoi(argv[i])));
    }
    std::printf(
        "Leftover scan against du -s over the reported items (%u cores, %u usable, load %.2f)\n",
        std::thread::hardware_concurrency(), usableCores(), loadAverage());
    if (scales.empty()) scales = {1, 4, 16};
    for (int scale : scales) {
        const int apps = 1000 * scale / 16;
        const int orphans = 200 * scale / 16;
        const long files = 300000L * scale / 16;
        const std::string root = base + "/mac" + std::to_string(scale);
        const ScaledMac mac = makeMac(root, apps, orphans, files);
        OrphanScanResult result;
        timeScan(mac.host, &result);  // warm the caches, as du's runs are warm too
        std::vector<std::string> paths;
        std::size_t items = 0;
        for (const auto& group : result.groups)
            for (const auto& item : group.items) {
                ++items;
                if (item.kind == OrphanItemKind::file) paths.push_back(item.path);
            }
        // Scan, du and sizing take turns, so that each ratio compares runs made under the
        // same conditions: on a shared machine du alone varies by a third within an hour.
        std::vector<double> scans, dus, sizings, ratios;
        std::vector<double> scanProcessor, duProcessor;
        for (int run = 0; run < kRuns; ++run) {
            double processor = 0;
            scans.push_back(timeScan(mac.host, &result, &processor));
            scanProcessor.push_back(processor);
            dus.push_back(timeDuOver(base, paths, &processor));
            duProcessor.push_back(processor);
            sizings.push_back(timeSizing(paths));
            ratios.push_back(dus.back() / scans.back());
        }
        if (!resultsFolder.empty())
            writeResult(result, resultsFolder + "/result" + std::to_string(scale) + "x.txt");
        const double scan = median(scans);
        const double du = median(dus);
        const double sizing = median(sizings);
        std::sort(ratios.begin(), ratios.end());
        std::printf(
            "  %2dx: %4d apps, %3zu groups, %5zu items, %6ld leftover files: scan %.3f s "
            "(sizing %.3f s), du %.3f s; du/scan %.2fx (runs %.2f to %.2f), du/sizing %.2fx; "
            "load %.2f\n",
            scale, apps, result.groups.size(), items, mac.leftoverFiles, scan, sizing, du,
            median(ratios), ratios.front(), ratios.back(), du / sizing, loadAverage());
        // What the wall times hide on a busy or a smaller machine: the processor time, which
        // no number of cores can bring below (scan processor time / cores).
        std::printf(
            "       processor time: scan %.3f s, du %.3f s (du/scan %.2fx); on 2 cores the "
            "scan takes at least %.3f s\n",
            median(scanProcessor), median(duProcessor), median(duProcessor) / median(scanProcessor),
            median(scanProcessor) / 2);
        perUnit.push_back(scan / scale);
        std::filesystem::remove_all(root);
    }
    if (perUnit.size() == 3 && scales[0] == 1)
        std::printf(
            "  growth: time per unit of size at %dx and %dx relative to 1x: %.2f, %.2f "
            "(1.00 is linear)\n",
            scales[1], scales[2], perUnit[1] / perUnit[0], perUnit[2] / perUnit[0]);

    std::cout << "\nParsers, per record, against a plain line count of the same text\n";
    for (int scale : {1, 4, 16}) {
        const int records = 50000 * scale / 16;
        const auto [parser, reference] = timeParser(lsregisterDump(records), parseLaunchServices);
        std::printf("  lsregister dump, %6d records: %.0f ns per record, ratio %.2f\n", records,
                    parser / records * 1e9, parser / reference);
    }
    for (int scale : {1, 4, 16}) {
        const int items = 5000 * scale / 16;
        const auto [parser, reference] = timeParser(keychainDump(items), [](const std::string& t) {
            return OrphanScanner::parseKeychainDump(t).size();
        });
        std::printf("  keychain dump,   %6d items:   %.0f ns per item, ratio %.2f\n", items,
                    parser / items * 1e9, parser / reference);
    }
    std::filesystem::remove_all(base);
    return 0;
}
