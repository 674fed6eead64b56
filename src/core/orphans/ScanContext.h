#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/orphans/IdentifierMatching.h"
#include "core/orphans/InstalledEcosystem.h"
#include "core/orphans/LaunchServicesTraces.h"
#include "core/records/OrphanRecords.h"
#include "core/system/BackgroundSizes.h"
#include "core/system/CommandRunner.h"
#include "core/system/DiskSize.h"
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
    std::optional<std::string> identity;  // ScanContext::identityOf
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
    // The sizes of the items found so far, measured while the passes go on.
    BackgroundSizes sizes;

    // The system tools' answers, asked side by side at the start of the scan.
    CommandResult receiptList;
    CommandResult homeReceiptList;  // pkgutil --volume ~: packages installed "for me only"
    CommandResult launchServicesDump;
    std::optional<CommandResult> keychainDump;  // none without a login keychain
    // The dump's registrations whose bundle is gone (in the Trash, or not on disk), and of
    // them the applications that are not installed elsewhere.
    std::vector<Registration> goneRegistrations;
    std::vector<StaleApp> staleApps;
    // Vendor domains with a trace outside group containers (a file, a receipt, a gone
    // application's registration): a group container alone proves no vendor gone.
    std::set<std::string> evidencedVendors;

    // The folder's entries, sorted, with progress reported.
    PathUtilities::DirectoryListing list(const std::string& folder);
    void report(const std::string& phase, const std::string& currentPath = {});
    // The phase of the passes on this thread (of the calling body, inside `inOrderSideBySide`).
    void setPhase(std::string phase);

    // The first item for a path wins; files protected by the system are dropped. An item
    // with `goneIfNoticed` is dropped at the end if the walk measuring it noticed a name.
    void addItem(const std::string& groupKey, OrphanItem item,
                 std::optional<PathUtilities::NameCheck> goneIfNoticed = std::nullopt);
    // What makes two items the same (a file's standardised path); nothing for a file
    // the system protects. Reads the disk only: safe on any thread.
    std::optional<std::string> identityOf(const OrphanItem& item) const;
    // `addItem` for an item whose identity was taken already.
    void addIdentified(const std::string& groupKey, std::string identity, OrphanItem item,
                       std::optional<PathUtilities::NameCheck> goneIfNoticed = std::nullopt);
    // Once every size is measured: drops the items whose check noticed a name.
    void dropItemsWhoseCheckNoticed();
    // Calls `body(i)` for every i below `count`, side by side. The items each call adds
    // are held apart and added in the order of the calls once all have ended, so the
    // scan finds what running them one after another finds. Bodies may list folders,
    // add items and read the context, nothing else of it.
    void inOrderSideBySide(std::size_t count, const std::function<void(std::size_t)>& body);

    // Part of a folder's sorted entries; `folder` indexes the folders asked for.
    struct ListingSlice {
        std::size_t folder;
        std::vector<std::string> entries;
        std::optional<CoverageWarning> warning;  // on a folder's first slice
    };
    // The folders' entries, as `list` gives them, cut into slices in their order: a
    // large folder is scanned by several bodies of `inOrderSideBySide` at once.
    std::vector<ListingSlice> listInSlices(const std::vector<std::string>& folders);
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
    // Lets go of what only the passes and the sizes read (the index, the tools' answers,
    // the first pass's finds, what was seen), keeping the items and the seeds.
    void releasePassState();
    std::int64_t itemsFound() const { return static_cast<std::int64_t>(seenPaths_.size()); }

    const ProgressObserver& progress;
    std::atomic<std::int64_t> foldersListed = 0;

  private:
    struct HeldItem {
        std::string groupKey;
        std::string key;  // what makes two items the same
        OrphanItem item;
        std::optional<PathUtilities::NameCheck> goneIfNoticed;
    };
    struct SideBySideCall;
    // The call of `inOrderSideBySide` this thread runs, if any.
    static thread_local SideBySideCall* currentCall_;
    SideBySideCall* callOfThisThread() const;

    void keep(HeldItem held);
    PathUtilities::DirectoryListing listInPhase(const std::string& folder,
                                                const std::string& phase);
    std::string currentPhase() const;

    std::unordered_set<std::string> seenPaths_;
    std::map<std::string, PathUtilities::NameCheck> goneIfNoticed_;  // by item path
    std::string phase_;
    std::mutex progressLock_;
};

// The folder below `base` whose components equal `relative`'s ignoring case,
// as a Mac's case-insensitive disk finds it; the exact path when none does.
std::string folderIgnoringCase(const std::string& base, const std::string& relative);

// The registrations of the dump whose bundle is gone; reads the disk only.
std::vector<Registration> goneRegistrations(const Host& host, std::string_view dump);
// The stale registrations of the dump: applications that are gone, whose identifiers
// and names their leftovers still carry.
void recordStaleApps(ScanContext& context);
// Seeds for the gone applications LaunchServices still names, with their names as
// product words.
void recordStaleAppSeeds(ScanContext& context);
void runFirstPass(ScanContext& context);
// What the first pass will most likely report, by the rules that need only the index:
// its sizes are started while the registration dump, slow on a Mac, is still being
// read. Stops early once `dumpRead` is set.
void startSizingLikelyFirstPassFinds(ScanContext& context, const InstalledEcosystem& eco,
                                     const std::atomic<bool>& dumpRead);
void runReceiptPass(ScanContext& context);
void runSeedPasses(ScanContext& context);
// Dangling links in /usr/local/bin into a seed vendor's gone bundle or folder.
void scanCommandLineLinks(ScanContext& context, const std::vector<VendorSeed>& seeds);

}  // namespace tarnwick::OrphanScanner::detail
