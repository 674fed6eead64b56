// Real applications on one simulated Mac (tests/fixtures/real-footprints): how
// much of each application's known leftovers its plan finds and selects, what of
// other installed applications it touches, how much the leftover scan reports
// once an application's bundle alone is deleted, and what of installed
// applications it reports. Then the time of scanning that Mac and of planning
// each of its applications, against `du -s` over the whole Mac in the same run.
//
//   bench_real_apps [--details]   (--details lists every miss and every foreign item)

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "RealFootprints.h"
#include "common/BenchCommon.h"
#include "common/BenchFolder.h"
#include "common/BenchMac.h"
#include "core/orphans/OrphanScanner.h"
#include "core/planner/ArtifactScanner.h"

using namespace tarnwick;
using namespace tarnwick::bench;
using namespace tarnwick::realapps;

namespace {

// Returns 0 when whole is 0 instead of dividing by zero; 45 of 60 gives 75.0.
double percent(std::size_t part, std::size_t whole) {
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
}

// Prints nothing unless details is set, so the callers below can call it unconditionally.
void list(bool details, const char* what, const std::string& app,
          const std::vector<std::string>& paths, const Host& host) {
    if (!details) return;
    for (const std::string& path : paths)
        std::printf("    %-22s %-14s %s\n", app.c_str(), what, host.displayPath(path).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // --details is recognised only as the first argument; other arguments are ignored.
    const bool details = argc > 1 && std::strcmp(argv[1], "--details") == 0;
    const std::vector<RealApp> apps =
        loadRealApps(std::string(TARNWICK_REAL_FOOTPRINTS_DIR) + "/apps.json");
    const std::string base = freshBenchFolder("tarnwick-bench-real-apps");
    const Host host = buildMacOrExit(describeMac(apps), base + "/mac");
    const Footprints footprints(host, apps);

    std::size_t known = 0, selected = 0, atAll = 0;
    std::size_t foreignSelected = 0, foreignOffered = 0, foreignMute = 0;
    std::vector<double> planTimes;
    // Each plan starts from the app's first bundle path. Only buildUninstallPlan is timed;
    // measuring the plan against the footprints is not.
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const auto start = Clock::now();
        const UninstallPlan plan =
            ArtifactScanner::buildUninstallPlan(host, footprints.bundlePaths(i).front());
        planTimes.push_back(secondsSince(start));
        const PlanMeasure m = measurePlan(footprints, i, plan);
        known += m.known;
        selected += m.selected;
        atAll += m.atAll;
        foreignSelected += m.foreignSelected.size();
        foreignOffered += m.foreignOffered.size();
        foreignMute += m.foreignOfferedMute.size();
        list(details, "plan misses", apps[i].id, m.missed, host);
        list(details, "unselected", apps[i].id, m.unselected, host);
        list(details, "FOREIGN SEL", apps[i].id, m.foreignSelected, host);
        list(details, "foreign mute", apps[i].id, m.foreignOfferedMute, host);
        list(details, "foreign named", apps[i].id, m.foreignOffered, host);
    }

    // Known counts here are only those of apps examined by the scan loop, so they are kept apart
    // from the plan counts above.
    std::size_t scanKnown = 0, scanReported = 0, nothingReported = 0;
    std::set<std::string> installedReported;
    const std::string aside = base + "/aside";
    for (std::size_t i = 0; i < apps.size(); ++i) {
        // The object lives for one iteration, so its destructor runs before the next app's turn,
        // and the scan runs while it exists.
        BundlesAside removed(footprints, i, aside);
        const ScanMeasure m = measureScan(footprints, i, OrphanScanner::scan(host));
        scanKnown += m.known;
        scanReported += m.reported;
        // Counts apps that have known leftovers yet got none reported; an app with no known
        // leftovers never counts.
        nothingReported += m.known > 0 && m.reported == 0;
        // A set, so an installed app's item reported in several iterations counts once in the
        // table.
        installedReported.insert(m.installedReported.begin(), m.installedReported.end());
        list(details, "scan misses", apps[i].id, m.missed, host);
        list(details, "INSTALLED REP", apps[i].id, m.installedReported, host);
    }

    std::printf("Real applications: %zu apps, %zu known leftovers, all installed on one Mac\n\n",
                apps.size(), known);
    std::printf("| measure | value |\n|---|---|\n");
    std::printf("| plan: known leftovers selected by default | %.1f %% |\n",
                percent(selected, known));
    std::printf("| plan: known leftovers in the plan at all | %.1f %% |\n", percent(atAll, known));
    std::printf("| plan: items of another installed app selected | %zu |\n", foreignSelected);
    // The first figure is the sum of the two that follow it.
    std::printf(
        "| plan: items of another installed app offered unselected | %zu (%zu naming "
        "that app, %zu not) |\n",
        foreignOffered + foreignMute, foreignOffered, foreignMute);
    std::printf("| scan after deleting one bundle: its known leftovers reported | %.1f %% |\n",
                percent(scanReported, scanKnown));
    std::printf("| scan: removed apps with nothing reported | %zu |\n", nothingReported);
    std::printf("| scan: items of still-installed apps reported (distinct) | %zu |\n\n",
                installedReported.size());

    // Time: one scan of the whole Mac and one plan per application, against du -s.
    std::vector<double> scans, dus;
    // Scan and du alternate in each of five runs. The installed-items measure is taken from the
    // first run only, since every run scans the same Mac.
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        const OrphanScanResult all = OrphanScanner::scan(host);
        scans.push_back(secondsSince(start));
        long long total = 0;
        dus.push_back(timeDu(host.root, &total));
        if (run == 0) {
            const ScanMeasure m = measureScan(footprints, std::nullopt, all);
            std::printf("Scan with everything installed: %zu items of installed apps reported\n",
                        m.installedReported.size());
            list(details, "INSTALLED REP", "(none removed)", m.installedReported, host);
        }
    }
    // Plan time is the sum of single runs from the first loop, not a median of repeats.
    double plans = 0;
    for (double t : planTimes) plans += t;
    const double du = median(dus);
    std::printf(
        "Scan of the Mac %.3f s, %zu plans %.3f s (%.1f ms each), du -s of the Mac %.3f s\n",
        median(scans), planTimes.size(), plans, 1000 * plans / planTimes.size(), du);
    // plan/du compares one average plan to the du median: 50 plans totalling 0.5 s against a 0.2 s
    // du give 0.01 / 0.2 = 0.05.
    std::printf("  scan/du %.2f, plan/du %.2f (one plan against one du)\n", median(scans) / du,
                plans / planTimes.size() / du);
    std::filesystem::remove_all(base);
    return 0;
}
