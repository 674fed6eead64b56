#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <set>

#include "core/orphans/GoneAppRules.h"
#include "core/orphans/LaunchServicesTraces.h"
#include "core/orphans/ReceiptVolumes.h"
#include "core/orphans/ScanContext.h"
#include "core/orphans/SeedPassSupport.h"
#include "core/system/BoundedParallel.h"
#include "core/system/CommandRunner.h"
#include "core/system/PathSafety.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

// The passes that need no seed: names that carry a reverse-DNS identifier,
// and installer receipts. What they find teaches the scan its vendor seeds.
namespace tarnwick::OrphanScanner::detail {

namespace {

struct FirstPassLocation {
    std::string dir;
    std::string label;
    bool isGroupContainer = false;
    bool isSystem = false;
    bool requireVendorAbsent = false;
    bool isDarwinTempOrCache = false;
    bool isRecentItems = false;      // "<identifier>.sfl3", lower-cased
    bool namesAppGroups = false;     // "TEAM.<identifier>", "group.<identifier>" too
    bool isCloudContainers = false;  // "iCloud.<identifier>"
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kUserReverseDNSLocations{{
    {"Library/Preferences", "~/Library/Preferences"},
    {"Library/Preferences/ByHost", "~/Library/Preferences/ByHost"},
    {"Library/Caches", "~/Library/Caches"},
    {"Library/Cookies", "~/Library/Cookies"},
    {"Library/HTTPStorages", "~/Library/HTTPStorages"},
    {"Library/Saved Application State", "~/Library/Saved Application State"},
    {"Library/Containers", "~/Library/Containers"},
    {"Library/WebKit", "~/Library/WebKit"},
    {"Library/Logs", "~/Library/Logs"},
    {"Library/Application Support", "~/Library/Application Support"},
    {"Library/Application Scripts", "~/Library/Application Scripts"},
    {"Library/LaunchAgents", "~/Library/LaunchAgents"},
}};

constexpr std::array<std::pair<std::string_view, bool>, 6> kSystemReverseDNSLocations{{
    {"/Library/Preferences", false},
    {"/Library/Caches", false},
    {"/Library/Application Support", false},
    {"/Library/LaunchAgents", true},
    {"/Library/LaunchDaemons", true},
    {"/Library/PrivilegedHelperTools", true},
}};

std::vector<FirstPassLocation> firstPassLocations(const Host& host) {
    std::vector<FirstPassLocation> rows;
    for (const auto& [relative, label] : kUserReverseDNSLocations) {
        rows.push_back({host.homePath(relative), std::string(label)});
        rows.back().namesAppGroups = relative == "Library/Application Scripts" ||
                                     relative == "Library/Containers" ||
                                     relative == "Library/Preferences";
    }
    rows.push_back({host.homePath("Library/Group Containers"), "~/Library/Group Containers", true});
    if (auto cache = PathUtilities::darwinUserCacheDir(host))
        rows.push_back(
            {*cache, "/private/var/folders/.../C (User Cache)", false, false, false, true});
    if (auto temp = PathUtilities::darwinUserTempDir(host))
        rows.push_back(
            {*temp, "/private/var/folders/.../T (User Temp)", false, false, false, true});
    for (const auto& [path, requireVendorAbsent] : kSystemReverseDNSLocations)
        rows.push_back({host.path(path), std::string(path), false, true, requireVendorAbsent});
    // Places real applications leave identifier-named files in as well.
    rows.push_back(
        {host.homePath("Library/Autosave Information"), "~/Library/Autosave Information"});
    for (const char* relative :
         {"Library/Caches/CloudKit", "Library/Application Support/FileProvider"})
        rows.push_back({host.homePath(relative), "~/" + std::string(relative)});
    rows.push_back({host.homePath("Library/Application Support/CloudDocs/session/containers"),
                    "~/Library/Application Support/CloudDocs/session/containers"});
    rows.back().isCloudContainers = true;
    rows.push_back({host.path("/private/etc/paths.d"), "/private/etc/paths.d", false, true, true});
    const std::string lists = host.homePath("Library/Application Support/com.apple.sharedfilelist");
    for (const std::string& list : PathUtilities::listDirectory(lists).entries) {
        const std::string folder = text::joinPath(lists, list);
        if (!list.starts_with(".") && PathUtilities::isDirectory(folder))
            rows.push_back({folder,
                            "~/Library/Application Support/com.apple.sharedfilelist/" + list, false,
                            false, false, false, true});
    }
    return rows;
}

std::string recentItemsStem(const std::string& name) {
    for (std::string_view ending : {".sfl3", ".sfl2", ".sfl"})
        if (name.size() > ending.size() && name.ends_with(ending))
            return name.substr(0, name.size() - ending.size());
    return name;
}

// "group.com.acme": the app group of a vendor a gone application's identifier names.
std::optional<std::string> staleVendorGroup(const ScanContext& context, const std::string& name) {
    const std::string lower = text::lowercased(name);
    if (!lower.starts_with("group.") || lower.size() != name.size()) return std::nullopt;
    const std::string rest = lower.substr(6);
    for (const StaleApp& app : context.staleApps)
        if (vendorPrefix(app.identifier) == rest) return name.substr(6);
    return std::nullopt;
}

// Something is at the path (a link counts); one that cannot be looked up counts as
// there, since only a registration whose bundle is surely gone names leftovers.
bool existsOnDisk(const std::string& path) {
    struct stat status {};
    if (path.find('\0') != std::string::npos) return false;
    return ::lstat(path.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// The identifier a gone application registered that the name starts with
// ("md.obsidian.plist", "Mattermost.Desktop.savedState"), in the case found.
std::optional<std::string> staleIdentifierOf(const ScanContext& context, const std::string& name) {
    const std::string lower = text::lowercased(name);
    for (const StaleApp& app : context.staleApps)
        if (text::equalsOrStartsWithFollowedBy(lower, app.identifier) &&
            lower.size() == name.size())
            return name.substr(0, app.identifier.size());
    return std::nullopt;
}

// A gone application's registered identifier names this trace: only the installed
// identifiers themselves claim it, not the vendor's other applications.
bool namesStaleApp(const ScanContext& context, const std::string& lid) {
    return std::any_of(context.staleApps.begin(), context.staleApps.end(),
                       [&](const StaleApp& app) {
                           return text::equalsOrStartsWithFollowedBy(lid, app.identifier);
                       });
}

bool isOwnedByInstalled(const ScanContext& context, const std::string& lid) {
    if (isOwnedByInstalledApp(lid, context.eco)) return true;
    return isOwnedBeyondIdentifiers(lid, context.eco) && !namesStaleApp(context, lid) &&
           !laterLabelNamesGoneApp(context, lid);
}

// `pkgutil --files` of the receipt names a path inside an installed bundle.
bool receiptInstallsInstalledApp(const ScanContext& context, const ReceiptVolume& volume,
                                 const std::string& receipt) {
    const std::string pkgutil = context.host.path("/usr/sbin/pkgutil");
    // The list names files relative to the package's install location.
    const CommandResult info =
        CommandRunner::run(pkgutil, pkgutilArguments(volume, {"--pkg-info", receipt}), 4);
    const CommandResult files =
        CommandRunner::run(pkgutil, pkgutilArguments(volume, {"--files", receipt}), 4);
    if (!info.isWholeAnswer() || info.exitCode != 0 || !files.isWholeAnswer() ||
        files.exitCode != 0)
        return false;
    std::vector<std::string> bundles;
    for (const InstalledBundle& bundle : context.eco.bundles)
        if (auto mac = context.host.macPath(bundle.path)) bundles.push_back(*mac);
    return fileListNamesBundle(
        volume, receiptLocation(info.stdout),
        std::string_view(reinterpret_cast<const char*>(files.stdoutData.data()),
                         files.stdoutData.size()),
        bundles);
}

}  // namespace

std::vector<Registration> goneRegistrations(const Host& host, std::string_view dump) {
    std::vector<Registration> records = parseRegistrations(dump);
    std::vector<char> isGone(records.size(), 0);
    forEachBoundedInChunks(records.size(), 64, machineCores(), [&](std::size_t i) {
        const std::string& path = records[i].path;
        isGone[i] = path.starts_with("/") && !path.starts_with("/System/") &&
                    (path.find("/.Trash/") != std::string::npos || !existsOnDisk(host.path(path)));
    });
    std::vector<Registration> gone;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (isGone[i]) gone.push_back(std::move(records[i]));
    return gone;
}

void recordStaleApps(ScanContext& context) {
    std::set<std::string> seen;
    for (const Registration& record : context.goneRegistrations) {
        const std::string id = text::lowercased(record.identifier);
        if (id.empty() || startsWithProtectedPrefix(id) || isOwnedByInstalledApp(id, context.eco))
            continue;
        if (!seen.insert(id).second) continue;
        if (auto domain = vendorPrefix(id)) context.evidencedVendors.insert(*domain);
        const bool topLevel = record.path.find(".app/") == std::string::npos;
        context.staleApps.push_back({id, topLevel ? record.name : std::string()});
    }
}

namespace {

struct FolderFinds {
    std::optional<CoverageWarning> warning;
    std::vector<Pass1Hit> hits;
};

// The identifier an entry's name carries by the rules that need no registration.
struct PlainIdentifier {
    std::optional<std::string> id;
    std::string listed;  // the name without what the folder adds to identifiers
    bool isWebKit = false;
};

PlainIdentifier plainIdentifierOf(const FirstPassLocation& row, const std::string& name) {
    PlainIdentifier found;
    if (row.isDarwinTempOrCache) {
        found.id = extractWebKitCompoundBundleID(name);
        found.isWebKit = found.id.has_value();
    }
    found.listed = row.isRecentItems ? recentItemsStem(name) : name;
    if (row.isCloudContainers && text::lowercased(found.listed).starts_with("icloud."))
        found.listed.erase(0, 7);
    if (!found.id)
        found.id = extractReverseDNSID(found.listed, row.isGroupContainer || row.namesAppGroups);
    return found;
}

// An app group shared across vendors proves nothing gone alone.
bool isViaAppGroup(const FirstPassLocation& row, const std::string& listed, const std::string& id) {
    return row.isGroupContainer ||
           (row.namesAppGroups && !text::lowercased(listed).starts_with(text::lowercased(id)));
}

// Apple's identifiers, and in folders an installed vendor's software shares, any
// identifier of an installed vendor.
bool isRefusedByRow(const FirstPassLocation& row, const std::string& lid,
                    const std::optional<std::string>& vendorDomain, const InstalledEcosystem& eco) {
    if (startsWithProtectedPrefix(lid) ||
        (lid.find("apple") != std::string::npos && lid.starts_with("com.apple")))
        return true;
    return (row.isGroupContainer || row.requireVendorAbsent) && vendorDomain &&
           eco.vendorDomains.contains(*vendorDomain);
}

// Part of a folder of the first pass; reads the context only.
FolderFinds scanFirstPassSlice(ScanContext& context, const FirstPassLocation& row,
                               ScanContext::ListingSlice& slice) {
    FolderFinds finds;
    finds.warning = std::move(slice.warning);
    for (const std::string& name : slice.entries) {
        if (name.starts_with(".")) continue;
        auto [id, listed, isWebKit] = plainIdentifierOf(row, name);
        const bool groups = row.isGroupContainer || row.namesAppGroups;
        if (!id && groups) id = staleVendorGroup(context, name);
        // Identifiers of two labels or with an unusual first label, which a gone
        // application's registration still names.
        if (!id && !row.isDarwinTempOrCache) id = staleIdentifierOf(context, listed);
        // Its vendor's domain, its identifier without the top label, its app groups.
        const char* rule = nullptr;
        const bool byGoneForm =
            !id && !row.isDarwinTempOrCache && (id = goneIdentifierFormOf(context, listed));
        if (byGoneForm) rule = "Uninstalled app's vendor domain or identifier (";
        if (!id && groups && (id = goneAppGroupOf(context, listed)))
            rule = "Uninstalled app's app group or team folder (";
        if (!id) continue;
        const bool viaGroup = isViaAppGroup(row, listed, *id);
        if (!rule && viaGroup && !row.isGroupContainer) rule = "App group or team folder (";
        if (!rule && row.isCloudContainers) rule = "iCloud container (";

        const std::string lid = text::lowercased(*id);
        auto vendorDomain = vendorPrefix(lid);
        if (isRefusedByRow(row, lid, vendorDomain, context.eco) || isOwnedByInstalled(context, lid))
            continue;
        // An installed vendor's identifier whose later label names the gone application.
        if (!rule && vendorDomain && context.eco.productsByDomain.contains(*vendorDomain) &&
            !namesStaleApp(context, lid))
            rule = "Identifier naming an uninstalled app (";
        const std::string path = text::joinPath(row.dir, name);
        if (!row.isSystem && holdsInstalledAppsData(context, path)) continue;

        const char* text = rule                   ? rule
                           : isWebKit             ? "WebKit cache ("
                           : row.isRecentItems    ? "Recent items list ("
                           : row.isGroupContainer ? "Orphaned Group Container ("
                           : row.isSystem         ? "System /Library ("
                                                  : "Reverse-DNS (";
        OrphanItem item =
            context.fileItem(row.dir, name, row.label, row.isSystem, text + *id + ")");
        auto identity = context.identityOf(item);
        // Most of these become items: their sizes are measured while the scan goes on.
        if (identity && !viaGroup) context.sizes.request(item.path);
        // Grouped with the gone application its vendor's domain or identifier names.
        if (byGoneForm)
            if (auto key = goneAppKeyOfForm(context, lid)) vendorDomain = std::move(key);
        finds.hits.push_back({*id, vendorDomain, std::move(item), viaGroup, std::move(identity)});
    }
    return finds;
}

}  // namespace

// The folders are scanned side by side, in slices; what they find is taken in their order.
void runFirstPass(ScanContext& context) {
    context.setPhase("Scanning Library folders");
    auto& hits = context.pass1Hits;
    hits.clear();
    const std::vector<FirstPassLocation> rows = firstPassLocations(context.host);
    std::vector<std::string> folders;
    for (const FirstPassLocation& row : rows) folders.push_back(row.dir);
    auto slices = context.listInSlices(folders);
    std::vector<FolderFinds> finds(slices.size());
    forEachBounded(slices.size(), machineCores(), [&](std::size_t i) {
        finds[i] = scanFirstPassSlice(context, rows[slices[i].folder], slices[i]);
    });
    for (FolderFinds& folder : finds) {
        if (folder.warning) context.coverageWarnings.push_back(std::move(*folder.warning));
        for (Pass1Hit& hit : folder.hits) {
            context.recordSeed(hit.normalizedID, hit.fromGroupContainer, false);
            hits.push_back(std::move(hit));
        }
    }
}

void runReceiptPass(ScanContext& context) {
    context.setPhase("Reading installer receipts");
    context.report("Reading installer receipts");
    // The system's receipts, then the home's ("for me only" packages): the same rules.
    const auto volumes = receiptVolumes(context.host);
    struct Candidate {
        std::size_t volume;
        std::string identifier, receipt;
    };
    std::vector<Candidate> candidates;
    for (std::size_t v = 0; v < volumes.size(); ++v) {
        const CommandResult& result = v == 0 ? context.receiptList : context.homeReceiptList;
        // A cut list may end in part of an identifier, which would name another vendor.
        const std::string_view output =
            result.isWholeAnswer()
                ? std::string_view(reinterpret_cast<const char*>(result.stdoutData.data()),
                                   result.stdoutData.size())
                : std::string_view();
        std::size_t start = 0;
        while (start < output.size()) {
            const std::size_t end = std::min(output.find('\n', start), output.size());
            const std::string line =
                text::trimmedWhitespaceAndNewlines(output.substr(start, end - start));
            start = end + 1;
            if (line.empty() || !PathSafety::isSafePkgReceiptID(line)) continue;
            if (startsWithProtectedPrefix(text::lowercased(line))) continue;
            const auto id = extractReverseDNSID(line, false);
            if (!id || isOwnedByInstalled(context, text::lowercased(*id))) continue;
            candidates.push_back({v, *id, line});
        }
    }
    // A receipt whose file list installs an installed application is that application's.
    std::vector<char> installsInstalled(candidates.size(), 0);
    forEachBounded(candidates.size(), 4, [&](std::size_t i) {
        installsInstalled[i] = receiptInstallsInstalledApp(context, volumes[candidates[i].volume],
                                                           candidates[i].receipt);
    });
    std::vector<std::pair<std::string, const Candidate*>> receipts;  // vendor domain, receipt
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (installsInstalled[i]) continue;
        if (auto vendorDomain = context.recordSeed(candidates[i].identifier, false, true))
            receipts.emplace_back(*vendorDomain, &candidates[i]);
    }

    // Seeds learned from group containers alone teach nothing (see below).
    std::erase_if(context.seeds, [&](const auto& entry) {
        return !context.evidencedVendors.contains(entry.first);
    });
    // Receipts can lift first-pass hits of the same vendor into the vendor's group.
    auto& hits = context.pass1Hits;
    for (Pass1Hit& hit : hits) {
        // A group container alone proves nothing gone: applications share app groups
        // with other vendors' ("group.com.vendor.family").
        if (hit.fromGroupContainer &&
            (!hit.vendorDomain || !context.evidencedVendors.contains(*hit.vendorDomain)))
            continue;
        const std::string key = hit.vendorDomain && context.seeds.contains(*hit.vendorDomain)
                                    ? *hit.vendorDomain
                                    : canonicalGroupKey(hit.normalizedID);
        if (hit.identity) context.addIdentified(key, std::move(*hit.identity), std::move(hit.item));
    }
    hits.clear();

    for (const auto& [vendorDomain, receipt] : receipts) {
        const ReceiptVolume& volume = volumes[receipt->volume];
        OrphanItem item = receiptItem(volume, receipt->receipt);
        const std::string itemPath = item.path;
        context.addItem(vendorDomain, std::move(item));
        context.sizeSources.try_emplace(itemPath, receiptFiles(volume, receipt->receipt));
    }
}

void startSizingLikelyFirstPassFinds(ScanContext& context, const InstalledEcosystem& eco,
                                     const std::atomic<bool>& dumpRead) {
    const std::vector<FirstPassLocation> rows = firstPassLocations(context.host);
    forEachBounded(rows.size(), machineCores(), [&](std::size_t i) {
        const FirstPassLocation& row = rows[i];
        if (dumpRead.load(std::memory_order_relaxed)) return;
        for (const std::string& name : PathUtilities::listDirectory(row.dir).entries) {
            // The first pass waits for this to end.
            if (dumpRead.load(std::memory_order_relaxed)) return;
            if (name.starts_with(".")) continue;
            [[maybe_unused]] const auto [id, listed, isWebKit] = plainIdentifierOf(row, name);
            if (!id || isViaAppGroup(row, listed, *id)) continue;
            const std::string lid = text::lowercased(*id);
            if (isRefusedByRow(row, lid, vendorPrefix(lid), eco) ||
                isOwnedByInstalledApp(lid, eco) || isOwnedBeyondIdentifiers(lid, eco))
                continue;
            const std::string path = text::joinPath(row.dir, name);
            if (!PathUtilities::isSIPProtected(path)) context.sizes.request(path);
        }
    });
}

}  // namespace tarnwick::OrphanScanner::detail

namespace tarnwick::OrphanScanner::detail {

void recordStaleAppSeeds(ScanContext& context) {
    for (const StaleApp& app : context.staleApps) {
        std::optional<std::string> domain = context.recordSeed(app.identifier, false, false);
        // Two labels ("org.krita", "mega.mac"): the vendor is whichever label names one.
        if (!domain) domain = context.recordTwoLabelSeed(app.identifier);
        if (!domain && app.name.empty()) continue;
        if (!domain) domain = context.recordProductSeed(app.identifier);
        if (app.name.empty()) continue;
        VendorSeed& seed = context.seeds.at(*domain);
        for (const std::string& word : goneAppNameForms(app.name, app.identifier))
            if (isUsableNameForm(context, word)) seed.appNames.insert(word);
        if (auto inVendorFolder = goneAppNameInVendorFolder(app.name, app.identifier))
            seed.namesInVendorFolder.insert(*inVendorFolder);
    }
}

}  // namespace tarnwick::OrphanScanner::detail
