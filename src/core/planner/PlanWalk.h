#pragma once

// The working state of one plan and its steps; each step file adds the items it finds.

#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/orphans/InstalledEcosystem.h"
#include "core/planner/InstalledNeighbours.h"
#include "core/planner/PlannerInternal.h"
#include "core/planner/WiderRules.h"

namespace tarnwick::ArtifactScanner {

// How an item's size is found once the walk is over.
enum class SizeRule { measured, zero, bundle };

class PlanWalk {
  public:
    PlanWalk(const Host& host, const AppInspection& inspection, const ProgressObserver& progress,
             const OrphanScanner::InstalledEcosystem& installed);

    // Steps 1 to 10 in their fixed order, with the places real applications also use
    // walked after step 7.
    void stepUserLibraryLocations();
    void stepLibraryFolder();
    void stepPerUserFolders();
    void stepDotfiles();
    void stepLaunchItems();
    void stepGroupContainers();
    void stepSystemLibrary();
    void stepSystemLibraryFolders();
    void stepRecentItems();
    void stepHelpIndexes();
    void stepCloudContainers();
    void stepNativeMessagingHosts();
    void stepMoreSystemFolders();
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
        // Named by the vendor: shared while another application of the vendor is
        // installed, the application's own when it is the vendor's last.
        bool vendorShared = false;
        // Found through the bundle itself (its program, its link): no other
        // application's name can claim it.
        bool ownedOutright = false;
        // In the system's folders and named by this application alone: selected
        // and moved with administrator rights unless another installed application
        // shares it; otherwise listed for manual removal.
        bool adminRemovable = false;
    };
    // The first proposal of a path wins; later ones are dropped. What another
    // installed application's identifier names more closely is dropped; what it
    // shares is offered unselected, naming it.
    void addArtifact(Proposal proposal);
    // Offered unselected, naming the applications it is shared with.
    static void share(Proposal& proposal, const std::vector<std::string>& with);

    // The rules of the library locations (step 1), each giving a proposal or none.
    std::optional<Proposal> ownEntry(const UserLibraryLocation& row, const std::string& label,
                                     const std::string& full, const std::string& lower) const;
    std::optional<Proposal> containerByMetadata(const std::string& entry,
                                                const std::string& full) const;
    std::optional<Proposal> exactGroupScript(const std::string& full,
                                             const std::string& lower) const;
    std::optional<Proposal> widerEntry(const UserLibraryLocation& row, const std::string& label,
                                       const std::string& entry, const std::string& full) const;
    void searchSubfolder(const std::string& label, const std::string& entry,
                         const std::string& full, const std::string& lower);
    void noteMessagingHosts(const std::string& path, const std::string& name);
    void noteOwnersInside(const std::string& path, const std::string& lower,
                          std::vector<std::string>& owners);
    std::optional<std::string> dotfileKey(std::string_view lowerWithoutDot) const;
    bool searchMisencodedFolder(const std::string& entry, const std::string& lower,
                                const std::string& full);
    std::optional<WiderMatch> subEntryReason(const std::string& sub, const std::string& subLower,
                                             bool vendorFolder, bool crashFolder,
                                             bool diagnosticsFolder) const;
    // Entries of a folder; the warning is kept in the plan or dropped.
    std::vector<std::string> list(const std::string& folder, bool keepWarning);
    void report(const std::string& phase, const std::string& folder);
    // Where a path that the Mac itself holds lies, or nothing for a relative one.
    bool pointsIntoApp(const std::optional<std::string>& macPath) const;
    // A launch item named by one of the application's usable identifiers (never an
    // empty, one-label or generic one): the identifier, or it followed by a dot.
    bool namedByOwnIdentifier(std::string_view name) const;
    bool ownJob(const std::string& path, const std::string& entry,
                const LaunchPlistInfo& info) const;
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
    NameMatcher identifierMatcher_;  // identifiers only: container metadata, launch items
    WiderMatcher wider_;
    InstalledNeighbours neighbours_;
    std::unordered_set<std::string> seen_;
    // Browsers' "NativeMessagingHosts" folders, noted while step 1 lists Application Support.
    std::vector<std::string> messagingHostFolders_;
    std::int64_t step_ = 0;
};

inline constexpr std::int64_t kWalkSteps = 15;

}  // namespace tarnwick::ArtifactScanner
