#include <future>
#include <mutex>

#include "core/inspector/AppInspector.h"
#include "core/inspector/AppInspectorInternal.h"
#include "core/inspector/TrashedApps.h"
#include "core/planner/PlanWalk.h"
#include "core/system/BoundedParallel.h"
#include "core/system/DiskSize.h"
#include "core/system/FullDiskAccess.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::ArtifactScanner {

PlanWalk::PlanWalk(const Host& host, const AppInspection& inspection,
                   const ProgressObserver& progress,
                   const OrphanScanner::InstalledEcosystem& installed)
    : blockers(inspection.blockers),
      host_(host),
      inspection_(inspection),
      progress_(progress),
      appPath_(inspection.appPath),
      bundlePrefix_(appPath_.ends_with('/') ? appPath_ : appPath_ + "/"),
      matcher_(inspection.allBundleIDs, inspection.appName),
      identifierMatcher_(inspection.allBundleIDs, ""),
      wider_(inspection),
      neighbours_(installed, inspection) {
    const VendorAndProduct tokens = vendorAndProductTokens(inspection.bundleID);
    vendor_ = tokens.vendor;
    product_ = tokens.product;
    for (const std::string& group : inspection.exactAppGroups)
        exactGroups_.insert(text::lowercased(group));
    for (const std::string& twin : neighbours_.twins())
        coverageWarnings.push_back(
            {twin, "Another application has the same identifier (" + inspection.bundleID +
                       "): what the identifier names is shared with it and left unselected"});
}

void PlanWalk::share(Proposal& proposal, const std::vector<std::string>& with) {
    if (proposal.tier == SafetyTier::standard) proposal.tier = SafetyTier::sharedReview;
    std::string names;
    for (const std::string& name : with) names += (names.empty() ? "" : ", ") + name;
    proposal.matchedBy += " \u2014 shared with " + names;
}

void PlanWalk::addArtifact(Proposal proposal) {
    if (seen_.contains(PathUtilities::standardizedPath(host_, proposal.path))) return;
    bool shared = false;
    if (!proposal.ownedOutright) {
        const std::string lower = text::lowercased(text::lastPathComponent(proposal.path));
        const auto claim = neighbours_.claim(lower, wider_.identifierLength(lower));
        // Another installed application's identifier names it more closely: theirs.
        if (claim.closerIdentifier) return;
        if (!claim.owners.empty()) {
            share(proposal, claim.owners);
            shared = true;
        }
    }
    if (proposal.vendorShared && !shared) {
        if (!neighbours_.vendorSiblings().empty()) {
            share(proposal, neighbours_.vendorSiblings());
            shared = true;
        } else if (proposal.tier == SafetyTier::sharedReview) {
            proposal.tier = SafetyTier::standard;  // the vendor's last application
        }
    }
    if (proposal.adminRemovable && !shared && proposal.tier == SafetyTier::manualSystem)
        proposal.tier = SafetyTier::standard;
    seen_.insert(PathUtilities::standardizedPath(host_, proposal.path));
    DiscoveredArtifact artifact;
    artifact.category = proposal.category;
    artifact.locationLabel = std::move(proposal.locationLabel);
    artifact.matchedBy = std::move(proposal.matchedBy);
    artifact.safetyTier = proposal.tier;
    artifact.selected = proposal.tier == SafetyTier::standard;
    artifact.launchAgentLabel = std::move(proposal.launchAgentLabel);
    artifact.launchAgentProgram = std::move(proposal.launchAgentProgram);
    if (proposal.symlinkTarget) {
        artifact.isSymlink = true;
        artifact.symlinkTarget = std::move(proposal.symlinkTarget);
    } else if (proposal.linkAware && PathUtilities::isSymlink(proposal.path)) {
        artifact.isSymlink = true;
        artifact.symlinkTarget = PathUtilities::readSymlinkTarget(proposal.path);
    }
    artifact.path = std::move(proposal.path);
    artifacts.push_back(std::move(artifact));
    sizeRules.push_back(proposal.size);
}

std::vector<std::string> PlanWalk::list(const std::string& folder, bool keepWarning) {
    PathUtilities::DirectoryListing listing = PathUtilities::listDirectory(folder);
    if (keepWarning && listing.warning) coverageWarnings.push_back(std::move(*listing.warning));
    return std::move(listing.entries);
}

void PlanWalk::report(const std::string& phase, const std::string& folder) {
    if (!progress_) return;
    progress_(ProgressUpdate{.phase = phase,
                             .done = step_,
                             .total = kWalkSteps,
                             .currentPath = folder,
                             .itemsFound = static_cast<std::int64_t>(artifacts.size())});
}

bool PlanWalk::pointsIntoApp(const std::optional<std::string>& macPath) const {
    if (!macPath) return false;
    const auto onDisk = host_.onDiskPath(*macPath);
    return onDisk && liesInBundle(*onDisk);
}

bool PlanWalk::namedByOwnIdentifier(std::string_view name) const {
    return identifierMatcher_.reason(name).has_value();
}

bool PlanWalk::liesInBundle(const std::string& onDiskPath) const {
    if (onDiskPath.starts_with(bundlePrefix_) || onDiskPath == appPath_) return true;
    for (const std::string& place : formerPlaces_)
        if (onDiskPath == place || onDiskPath.starts_with(place + "/")) return true;
    return false;
}

void PlanWalk::rememberFormerPlaces() {
    const std::string name = text::lastPathComponent(appPath_);
    for (const std::string& folder :
         {host_.path("/Applications"), host_.homePath("Applications")}) {
        const std::string place = text::joinPath(folder, name);
        // Something installed there again is another application's.
        if (!PathUtilities::isSymlink(place) && !AppInspector::existsFollowingLinks(place))
            formerPlaces_.push_back(place);
    }
}

std::string PlanWalk::macLabel(const std::string& onDiskPath) const {
    return host_.macPath(onDiskPath).value_or(onDiskPath);
}

namespace {

// Sizes of the proposed items, measured side by side; each lands in its own slot.
void measureSizes(PlanWalk& walk, const AppInspection& inspection, const ProgressObserver& progress,
                  std::size_t concurrency) {
    std::mutex progressLock;
    std::int64_t done = 0;
    std::int64_t bytes = 0;
    const auto total = static_cast<std::int64_t>(walk.artifacts.size());
    const auto walkers = workersPerTask(walk.artifacts.size(), concurrency);
    forEachBounded(walk.artifacts.size(), concurrency, [&](std::size_t i) {
        DiscoveredArtifact& artifact = walk.artifacts[i];
        switch (walk.sizeRules[i]) {
            case SizeRule::measured:
                artifact.sizeBytes = PathUtilities::diskSize(artifact.path, std::nullopt, walkers);
                break;
            case SizeRule::zero:
                artifact.sizeBytes = 0;
                break;
            case SizeRule::bundle:
                artifact.sizeBytes = inspection.appSizeBytes;
                break;
        }
        if (!progress) return;
        std::lock_guard lock(progressLock);
        bytes += artifact.sizeBytes;
        progress(ProgressUpdate{.phase = "Measuring sizes",
                                .done = ++done,
                                .total = total,
                                .currentPath = artifact.path,
                                .itemsFound = total,
                                .bytesMeasured = bytes});
    });
}

}  // namespace

UninstallPlan buildUninstallPlan(const Host& host, const std::string& appPath,
                                 const ProgressObserver& progress, std::size_t concurrency) {
    if (progress)
        progress(ProgressUpdate{.phase = "Inspecting the application", .currentPath = appPath});
    // Indexing the other installed applications reads only property lists; it runs
    // while codesign inspects the bundle.
    auto installedIndex = std::async(std::launch::async,
                                     [&] { return OrphanScanner::indexInstalledEcosystem(host); });
    AppInspection inspection;
    try {
        inspection = AppInspector::inspect(host, appPath);
    } catch (...) {
        installedIndex.wait();
        throw;
    }

    // The tools only read and take seconds at worst; they run while the folders are walked.
    auto advisory = std::async(std::launch::async, [&] {
        return collectAdvisoryEvidence(host, inspection, concurrency == 1 ? 1 : 8);
    });

    // A bundle the user already dragged to the Trash is gone for them: it is never moved again.
    const bool bundleInTrash = AppInspector::liesInTrash(host, inspection.appPath);
    const OrphanScanner::InstalledEcosystem installed = installedIndex.get();
    PlanWalk walk(host, inspection, progress, installed);
    if (bundleInTrash) walk.rememberFormerPlaces();
    if (auto access = PathUtilities::missingFullDiskAccess(host))
        walk.coverageWarnings.push_back(std::move(*access));
    if (inspection.signatureNote.starts_with(AppInspector::kSignatureCheckIncomplete))
        walk.coverageWarnings.push_back({inspection.appPath, inspection.signatureNote});
    walk.stepUserLibraryLocations();
    walk.stepLibraryFolder();
    walk.stepPerUserFolders();
    walk.stepDotfiles();
    walk.stepLaunchItems();
    walk.stepGroupContainers();
    walk.stepSystemLibrary();
    walk.stepRecentItems();
    walk.stepHelpIndexes();
    walk.stepCloudContainers();
    walk.stepNativeMessagingHosts();
    walk.stepMoreSystemFolders();
    walk.stepSharedVendorFolders();
    walk.stepCommandLineLinks();
    if (!bundleInTrash) walk.stepAppBundle();
    measureSizes(walk, inspection, progress, concurrency);

    if (progress)
        progress(ProgressUpdate{.phase = "Asking the system's tools", .done = 0, .total = 1});
    AdvisoryEvidence evidence = advisory.get();
    for (const std::string& line : evidence.systemExtensionsMatches)
        walk.blockers.emplace_back(BlockerKind::registeredSystemExtension,
                                   "Active System Extension registered in macOS", line);
    for (const std::string& line : evidence.mdmProfileMatches)
        walk.blockers.emplace_back(BlockerKind::mdmProfile,
                                   "Matching Configuration / MDM Profile installed", line);

    if (progress)
        progress(ProgressUpdate{.phase = "Looking for running processes", .done = 0, .total = 1});
    std::vector<RunningProcessInfo> processes = findProcessesInsideApp(host, inspection.appPath);

    UninstallPlan plan{
        std::move(inspection), std::move(walk.artifacts),        std::move(walk.blockers),
        std::move(processes),  std::move(walk.coverageWarnings), std::move(evidence)};
    plan.bundleInTrash = bundleInTrash;
    return plan;
}

UninstallPlan buildUninstallPlan(const Host& host, const std::string& appPath,
                                 const ProgressObserver& progress) {
    return buildUninstallPlan(host, appPath, progress, kDefaultMeasureConcurrency);
}

}  // namespace tarnwick::ArtifactScanner
