#pragma once

// Real applications and what they are known to leave behind
// (tests/fixtures/real-footprints), put on one simulated Mac, and the measures
// of what plans and leftover scans find there.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

namespace tarnwick::realapps {

struct Leftover {
    std::string path;  // a Mac path; "~/" is the home folder
    bool isDirectory = false;
};

struct EmbeddedBundle {
    std::string identifier;
    std::string path;  // relative to the application bundle
};

struct RealApp {
    std::string id;
    std::string vendor;
    std::vector<std::string> bundles;  // Mac paths below /Applications
    std::string bundleIdentifier;
    std::string teamIdentifier;
    std::vector<EmbeddedBundle> embedded;
    std::vector<Leftover> leftovers;

    // The bundle's name without ".app": what a plan names the app by.
    std::string name() const;
};

// The records of an apps.json file; throws std::runtime_error when it cannot be read.
std::vector<RealApp> loadRealApps(const std::string& jsonPath);

// Every application installed (signed by its team, with its embedded bundles) and
// every leftover of each present.
nlohmann::json describeMac(const std::vector<RealApp>& apps);

// Whose is a path: which applications' bundles or known leftovers it is, lies in, or holds.
class Footprints {
  public:
    Footprints(const Host& host, const std::vector<RealApp>& apps);

    std::string onDiskPath(const std::string& macPath) const;
    // Applications whose bundle or leftover equals the path, lies below it or holds it.
    std::set<std::size_t> ownersTouching(const std::string& path) const;
    // Whether `item` (a plan artifact or scan item path) takes the leftover away.
    static bool covers(const std::string& item, const std::string& leftover);

    const std::vector<RealApp>& apps() const { return apps_; }
    const std::vector<std::string>& leftoverPaths(std::size_t app) const { return leftovers_[app]; }
    const std::vector<std::string>& bundlePaths(std::size_t app) const { return bundles_[app]; }

  private:
    const Host& host_;
    std::vector<RealApp> apps_;
    std::vector<std::vector<std::string>> leftovers_;  // on-disk, per app
    std::vector<std::vector<std::string>> bundles_;    // on-disk, per app
};

struct PlanMeasure {
    std::size_t known = 0;
    std::size_t selected = 0;  // known leftovers a selected artifact takes away
    std::size_t atAll = 0;     // … any artifact
    std::vector<std::string> missed;
    std::vector<std::string> unselected;  // in the plan, but no selected artifact takes them
    // Artifacts that take away another application's bundle or leftover.
    std::vector<std::string> foreignSelected;
    std::vector<std::string> foreignOffered;      // unselected, naming every owner
    std::vector<std::string> foreignOfferedMute;  // unselected, not naming an owner
};
PlanMeasure measurePlan(const Footprints& footprints, std::size_t app, const UninstallPlan& plan);

struct ScanMeasure {
    std::size_t known = 0;
    std::size_t reported = 0;
    std::vector<std::string> missed;
    // Reported items that take away an installed application's bundle or leftover.
    std::vector<std::string> installedReported;
};
// `app` is the one whose bundles were deleted before the scan; none for a scan of
// the whole Mac.
ScanMeasure measureScan(const Footprints& footprints, std::optional<std::size_t> app,
                        const OrphanScanResult& result);

// Moves an application's bundles out of the Mac (to `aside`) and back again.
class BundlesAside {
  public:
    BundlesAside(const Footprints& footprints, std::size_t app, const std::string& aside);
    ~BundlesAside();
    BundlesAside(const BundlesAside&) = delete;
    BundlesAside& operator=(const BundlesAside&) = delete;

  private:
    std::vector<std::pair<std::string, std::string>> moved_;
};

}  // namespace tarnwick::realapps
