#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/orphans/IdentifierMatching.h"
#include "core/orphans/InstalledEcosystem.h"
#include "core/records/OrphanRecords.h"
#include "core/system/CommandRunner.h"
#include "core/system/PathUtilities.h"
#include "core/system/Progress.h"
#include "platform/Host.h"

// The state of one leftover scan, shared by its passes and discarded at its end.
namespace tarnwick::OrphanScanner::detail {

struct StaleApp {
    std::string identifier;  // lower case
    std::string name;        // as registered; empty for a bundle inside another
};

struct Pass1Hit {
    std::string normalizedID;  // as found in the name
    std::optional<std::string> vendorDomain;
    OrphanItem item;
    bool fromGroupContainer = false;
};

class ScanContext {
  public:
    ScanContext(const Host& host, const ProgressObserver& progress);

    const Host& host;
    InstalledEcosystem eco;
    std::map<std::string, VendorSeed> seeds;  // by vendor domain
    std::map<std::string, std::vector<OrphanItem>> groupsByKey;
    std::set<std::string> matchedFilePaths;
    std::vector<CoverageWarning> coverageWarnings;
    std::map<std::string, std::set<std::string>> logSubsystemFolders;
    // First-pass finds, grouped once receipts have added their seeds.
    std::vector<Pass1Hit> pass1Hits;
    // What an item's size is measured from, by the item's path; filled in at the end.
    std::map<std::string, std::vector<std::string>> sizeSources;

    // The system tools' answers, asked side by side at the start of the scan.
    CommandResult receiptList;
    CommandResult homeReceiptList;  // pkgutil --volume ~: packages installed "for me only"
    CommandResult launchServicesDump;
    std::optional<CommandResult> keychainDump;  // none without a login keychain
    // Applications LaunchServices still knows at a path that is gone (or in the Trash).
    std::vector<StaleApp> staleApps;
    // Vendor domains with a trace outside group containers (a file, a receipt, a gone
    // application's registration): a group container alone proves no vendor gone.
    std::set<std::string> evidencedVendors;

    // The folder's entries, sorted, with progress reported.
    PathUtilities::DirectoryListing list(const std::string& folder);
    void report(const std::string& phase, const std::string& currentPath = {});
    void setPhase(std::string phase) { phase_ = std::move(phase); }

    // The first item for a path wins; files protected by the system are dropped.
    void addItem(const std::string& groupKey, OrphanItem item);
    // The vendor domain of a seed learned from the identifier, or nothing.
    std::optional<std::string> recordSeed(const std::string& identifier, bool isGroupContainer,
                                          bool isReceipt);
    // A seed for an identifier of two labels a gone application registered.
    std::optional<std::string> recordTwoLabelSeed(const std::string& identifier);
    // A seed for one gone application whose vendor gives none (still installed, or a word
    // too short): keyed by its identifier, it matches only the application's names.
    std::string recordProductSeed(const std::string& identifier);
    // A `file` item for an entry of a folder, by the common rules.
    OrphanItem fileItem(const std::string& folder, const std::string& name,
                        const std::string& label, bool isSystem, std::string matchedBy) const;

    std::vector<VendorSeed> seedList() const;
    std::int64_t itemsFound() const { return static_cast<std::int64_t>(seenPaths_.size()); }

    const ProgressObserver& progress;
    std::int64_t foldersListed = 0;

  private:
    std::unordered_set<std::string> seenPaths_;
    std::string phase_;
};

// The folder below `base` whose components equal `relative`'s ignoring case,
// as a Mac's case-insensitive disk finds it; the exact path when none does.
std::string folderIgnoringCase(const std::string& base, const std::string& relative);

// The stale registrations of the dump: applications that are gone, whose identifiers
// and names their leftovers still carry.
void recordStaleApps(ScanContext& context);
// Seeds for the gone applications LaunchServices still names, with their names as
// product words.
void recordStaleAppSeeds(ScanContext& context);
void runFirstPass(ScanContext& context);
void runReceiptPass(ScanContext& context);
void runSeedPasses(ScanContext& context);
// Dangling links in /usr/local/bin into a seed vendor's gone bundle or folder.
void scanCommandLineLinks(ScanContext& context, const std::vector<VendorSeed>& seeds);

}  // namespace tarnwick::OrphanScanner::detail
