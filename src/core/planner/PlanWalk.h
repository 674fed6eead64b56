#pragma once

// The working state of one plan and its steps; each step file adds the items it finds.

#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/planner/PlannerInternal.h"

namespace tarnwick::ArtifactScanner {

// How an item's size is found once the walk is over.
enum class SizeRule { measured, zero, bundle };

class PlanWalk {
  public:
    PlanWalk(const Host& host, const AppInspection& inspection, const ProgressObserver& progress);

    // Steps 1 to 10 in their fixed order.
    void stepUserLibraryLocations();
    void stepLibraryFolder();
    void stepPerUserFolders();
    void stepDotfiles();
    void stepLaunchItems();
    void stepGroupContainers();
    void stepSystemLibrary();
    void stepSharedVendorFolders();
    void stepCommandLineLinks();
    void stepAppBundle();

    std::vector<DiscoveredArtifact> artifacts;
    std::vector<SizeRule> sizeRules;  // one per artifact
    std::vector<UninstallBlocker> blockers;
    std::vector<CoverageWarning> coverageWarnings;

    // The bundle lies in the Trash: what still points to where it was installed
    // (an application folder holding nothing of that name any more) points into it.
    void rememberFormerPlaces();

  private:
    struct Proposal {
        std::string path;
        ArtifactCategory category;
        std::string locationLabel;
        std::string matchedBy;
        SafetyTier tier;
        bool linkAware = false;
        SizeRule size = SizeRule::measured;
        std::optional<std::string> launchAgentLabel;
        std::optional<std::string> launchAgentProgram;
        std::optional<std::string> symlinkTarget;  // set means: a command-line link
    };
    // The first proposal of a path wins; later ones are dropped.
    void addArtifact(Proposal proposal);
    // Entries of a folder; the warning is kept in the plan or dropped.
    std::vector<std::string> list(const std::string& folder, bool keepWarning);
    void report(const std::string& phase, const std::string& folder);
    // Where a path that the Mac itself holds lies, or nothing for a relative one.
    bool pointsIntoApp(const std::optional<std::string>& macPath) const;
    // An on-disk path inside the bundle, or inside where it was before it went to the Trash.
    bool liesInBundle(const std::string& onDiskPath) const;
    // The label of a fixed folder: the Mac's own path, as a person would read it on the Mac.
    std::string macLabel(const std::string& onDiskPath) const;

    const Host& host_;
    const AppInspection& inspection_;
    const ProgressObserver& progress_;
    std::string appPath_;
    std::string bundlePrefix_;
    std::vector<std::string> formerPlaces_;
    std::optional<std::string> vendor_;
    std::optional<std::string> product_;
    std::set<std::string, std::less<>> exactGroups_;
    NameMatcher matcher_;
    NameMatcher identifierMatcher_;  // identifiers only, for container metadata
    std::unordered_set<std::string> seen_;
    std::int64_t step_ = 0;
};

inline constexpr std::int64_t kWalkSteps = 10;

}  // namespace tarnwick::ArtifactScanner
