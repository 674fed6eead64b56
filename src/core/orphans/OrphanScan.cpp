#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "core/orphans/GoneAppRules.h"
#include "core/orphans/OrphanScanner.h"
#include "core/orphans/ReceiptVolumes.h"
#include "core/orphans/ScanContext.h"
#include "core/system/BoundedParallel.h"
#include "core/system/FullDiskAccess.h"
#include "core/text/UnicodeText.h"
#include "core/text/UnicodeWords.h"

namespace tarnwick::OrphanScanner {

namespace {

using detail::ScanContext;

// Every item's size, measured concurrently; each result lands in its own slot. Most
// were measured while the passes ran.
void measureSizes(ScanContext& context) {
    context.sizes.stopTaking();
    std::vector<OrphanItem*> items;
    for (auto& [key, group] : context.groupsByKey)
        for (OrphanItem& item : group)
            if (context.sizeSources.contains(item.path)) items.push_back(&item);

    std::mutex progressLock;
    std::int64_t measured = 0;
    std::int64_t bytes = 0;
    const auto workers = machineCores();
    const auto walkers = workersPerTask(items.size(), workers);
    forEachBounded(items.size(), workers, [&](std::size_t i) {
        std::int64_t size = 0;
        for (const std::string& source : context.sizeSources.at(items[i]->path))
            size += context.sizes.sizeOf(source, walkers);
        items[i]->sizeBytes = size;
        if (!context.progress) return;
        std::lock_guard lock(progressLock);
        ++measured;
        bytes += size;
        ProgressUpdate update;
        update.phase = "Measuring sizes";
        update.done = measured;
        update.total = static_cast<std::int64_t>(items.size());
        update.currentPath = items[i]->path;
        update.itemsFound = context.itemsFound();
        update.bytesMeasured = bytes;
        context.progress(update);
    });
}

// Display labels in the user's language order, ignoring case.
bool labelBefore(const text::NameCollator& collator, const std::string& a, const std::string& b) {
    const int order = collator.compare(a, b);
    if (order != 0) return order < 0;
    return a < b;
}

std::string displayNameFor(const ScanContext& context, const std::string& key) {
    const auto seed = context.seeds.find(key);
    if (seed == context.seeds.end()) return friendlyName(key);
    // A gone application whose vendor is still installed: its registered name.
    if (seed->second.vendorToken.empty())
        return seed->second.appNames.empty()
                   ? friendlyName(key)
                   : text::capitalizedFirstCharacter(*seed->second.appNames.begin());
    std::string name = text::capitalizedFirstCharacter(seed->second.vendorToken);
    const auto& products = seed->second.productTokens;
    if (products.size() == 1 || products.size() == 2) {
        std::vector<std::string> shown;
        for (const std::string& p : products) shown.push_back(text::capitalizedFirstCharacter(p));
        std::sort(shown.begin(), shown.end());
        name += " (";
        for (std::size_t i = 0; i < shown.size(); ++i) name += (i ? ", " : "") + shown[i];
        name += ")";
    }
    return name;
}

// Takes the items out of the context.
std::vector<OrphanGroup> buildGroups(ScanContext& context) {
    const Host& host = context.host;
    const text::NameCollator collator;
    std::vector<OrphanGroup> groups;
    for (auto& [key, items] : context.groupsByKey) {
        OrphanGroup group;
        group.identifier = key;
        group.items = std::move(items);
        std::sort(
            group.items.begin(), group.items.end(), [&](const OrphanItem& a, const OrphanItem& b) {
                if (a.sizeBytes != b.sizeBytes) return a.sizeBytes > b.sizeBytes;
                const auto ka = rawValue(a.kind);
                const auto kb = rawValue(b.kind);
                if (ka != kb) return ka < kb;
                return labelBefore(collator, a.labelForDisplay(host), b.labelForDisplay(host));
            });
        group.confidence = orphanConfidenceText(group.items.size());
        group.displayName = displayNameFor(context, key);
        groups.push_back(std::move(group));
    }
    std::sort(groups.begin(), groups.end(), [](const OrphanGroup& a, const OrphanGroup& b) {
        if (a.items.size() != b.items.size()) return a.items.size() > b.items.size();
        const auto ta = a.totalBytes();
        const auto tb = b.totalBytes();
        if (ta != tb) return ta > tb;
        return a.identifier < b.identifier;
    });
    return groups;
}

// Indexing the installed applications and asking the tools do not depend on
// each other: they run side by side, each into its own slot. What the registration
// dump says of the disk is looked up while the indexing goes on; an index done
// before the dump starts the sizes of the first pass's likely finds.
void gatherInParallel(ScanContext& context) {
    const Host& host = context.host;
    context.report("Indexing installed applications");
    InstalledEcosystem eco;
    std::vector<std::string> registered;
    const auto receiptVolumes = detail::receiptVolumes(host);
    std::atomic<bool> dumpRead{false};
    forEachBounded(5, 5, [&](std::size_t slot) {
        switch (slot) {
            case 0:
                eco = indexInstalledEcosystem(host);
                if (!dumpRead.load())
                    detail::startSizingLikelyFirstPassFinds(context, eco, dumpRead);
                break;
            case 1:
                context.receiptList =
                    CommandRunner::run(host.path("/usr/sbin/pkgutil"), {"--pkgs"}, 4);
                break;
            case 2:
                context.launchServicesDump = runLaunchServicesDump(host);
                // The early sizes leave the cores to the dump's questions, which the first
                // pass waits for.
                dumpRead = true;
                // Bundles LaunchServices knows where they still are are installed too; both
                // questions to the disk are asked side by side.
                forEachBounded(2, 2, [&](std::size_t question) {
                    const std::string_view dump = dumpText(context.launchServicesDump);
                    if (question == 0)
                        registered = registeredExistingBundles(host, dump);
                    else
                        context.goneRegistrations = detail::goneRegistrations(host, dump);
                });
                break;
            case 3:
                context.keychainDump = runKeychainDump(host);
                break;
            case 4:
                context.homeReceiptList =
                    CommandRunner::run(host.path("/usr/sbin/pkgutil"),
                                       detail::pkgutilArguments(receiptVolumes[1], {"--pkgs"}), 4);
                break;
        }
    });
    std::vector<std::string> elsewhere;
    std::unordered_set<std::string> indexed;
    for (const InstalledBundle& bundle : eco.bundles) indexed.insert(bundle.path);
    for (const std::string& path : registered)
        if (!indexed.contains(path)) elsewhere.push_back(path);
    context.eco =
        elsewhere.empty() ? std::move(eco) : withMoreBundles(host, std::move(eco), elsewhere);
}

}  // namespace

OrphanScanResult scan(const Host& host, const ProgressObserver& progress) {
    ScanContext context(host, progress);
    if (auto access = PathUtilities::missingFullDiskAccess(host))
        context.coverageWarnings.push_back(std::move(*access));
    gatherInParallel(context);
    detail::recordStaleApps(context);

    detail::runFirstPass(context);
    detail::recordStaleAppSeeds(context);
    detail::runReceiptPass(context);

    if (!context.seeds.empty()) {
        detail::runSeedPasses(context);
        detail::runGoneAppPasses(context);
        const auto seeds = context.seedList();
        const AddItem addItem = [&](const std::string& key, OrphanItem item) {
            context.addItem(key, std::move(item));
        };
        context.report("Reading LaunchServices");
        if (auto cut = scanLaunchServicesTraces(host, seeds, context.matchedFilePaths, addItem,
                                                context.launchServicesDump))
            context.coverageWarnings.push_back(std::move(*cut));
        context.report("Reading the login keychain");
        if (context.keychainDump)
            scanLoginKeychainTraces(host, seeds, addItem, *context.keychainDump,
                                    [&](std::string_view id) {
                                        return isOwnedByInstalledApp(id, context.eco) ||
                                               isOwnedBeyondIdentifiers(id, context.eco);
                                    });
    }

    measureSizes(context);
    context.sizes.finish();
    context.dropItemsWhoseCheckNoticed();
    context.report("Grouping");
    OrphanScanResult result;
    result.installedAppCount = context.eco.indexedBundleCount;
    // What only the passes read is large (the index of what is installed above all): it is
    // let go of while the groups are built.
    forEachBounded(2, 2, [&](std::size_t part) {
        if (part == 0)
            result.groups = buildGroups(context);
        else
            context.releasePassState();
    });
    result.coverageWarnings = std::move(context.coverageWarnings);
    return result;
}

}  // namespace tarnwick::OrphanScanner
