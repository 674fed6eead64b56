#include <array>

#include "core/orphans/ScanContext.h"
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
    for (const auto& [relative, label] : kUserReverseDNSLocations)
        rows.push_back({host.homePath(relative), std::string(label)});
    rows.push_back({host.homePath("Library/Group Containers"), "~/Library/Group Containers", true});
    if (auto cache = PathUtilities::darwinUserCacheDir(host))
        rows.push_back({*cache, "/private/var/folders/.../C (User Cache)", false, false, false, true});
    if (auto temp = PathUtilities::darwinUserTempDir(host))
        rows.push_back({*temp, "/private/var/folders/.../T (User Temp)", false, false, false, true});
    for (const auto& [path, requireVendorAbsent] : kSystemReverseDNSLocations)
        rows.push_back({host.path(path), std::string(path), false, true, requireVendorAbsent});
    return rows;
}

}  // namespace

void runFirstPass(ScanContext& context) {
    context.setPhase("Scanning Library folders");
    auto& hits = context.pass1Hits;
    hits.clear();
    for (const FirstPassLocation& row : firstPassLocations(context.host)) {
        auto listing = context.list(row.dir);
        if (listing.warning) context.coverageWarnings.push_back(*listing.warning);
        for (const std::string& name : listing.entries) {
            if (name.starts_with(".")) continue;
            std::optional<std::string> id;
            bool isWebKit = false;
            if (row.isDarwinTempOrCache) {
                id = extractWebKitCompoundBundleID(name);
                isWebKit = id.has_value();
            }
            if (!id) id = extractReverseDNSID(name, row.isGroupContainer);
            if (!id) continue;

            const std::string lid = text::lowercased(*id);
            if (startsWithProtectedPrefix(lid) ||
                (lid.find("apple") != std::string::npos && lid.starts_with("com.apple")))
                continue;
            const auto vendorDomain = vendorPrefix(lid);
            if ((row.isGroupContainer || (row.requireVendorAbsent && vendorDomain)) &&
                vendorDomain && context.eco.vendorDomains.contains(*vendorDomain))
                continue;
            if (isOwnedByInstalledApp(lid, context.eco)) continue;

            const char* text = isWebKit               ? "WebKit cache ("
                               : row.isGroupContainer ? "Orphaned Group Container ("
                               : row.isSystem         ? "System /Library ("
                                                      : "Reverse-DNS (";
            OrphanItem item =
                context.fileItem(row.dir, name, row.label, row.isSystem, text + *id + ")");
            context.recordSeed(*id, row.isGroupContainer, false);
            hits.push_back({*id, vendorDomain, std::move(item)});
        }
    }
}

void runReceiptPass(ScanContext& context) {
    context.setPhase("Reading installer receipts");
    context.report("Reading installer receipts");
    const CommandResult result =
        CommandRunner::run(context.host.path("/usr/sbin/pkgutil"), {"--pkgs"}, 4);
    // A cut list may end in part of an identifier, which would name another vendor.
    const std::string_view output =
        result.isWholeAnswer()
            ? std::string_view(reinterpret_cast<const char*>(result.stdoutData.data()),
                               result.stdoutData.size())
            : std::string_view();

    std::vector<std::pair<std::string, std::string>> receipts;  // vendor domain, receipt
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = std::min(output.find('\n', start), output.size());
        const std::string line =
            text::trimmedWhitespaceAndNewlines(output.substr(start, end - start));
        start = end + 1;
        if (line.empty() || !PathSafety::isSafePkgReceiptID(line)) continue;
        if (startsWithProtectedPrefix(text::lowercased(line))) continue;
        const auto id = extractReverseDNSID(line, false);
        if (!id || isOwnedByInstalledApp(text::lowercased(*id), context.eco)) continue;
        if (auto vendorDomain = context.recordSeed(*id, false, true))
            receipts.emplace_back(*vendorDomain, line);
    }

    // Receipts can lift first-pass hits of the same vendor into the vendor's group.
    auto& hits = context.pass1Hits;
    for (Pass1Hit& hit : hits) {
        const std::string key = hit.vendorDomain && context.seeds.contains(*hit.vendorDomain)
                                    ? *hit.vendorDomain
                                    : canonicalGroupKey(hit.normalizedID);
        context.addItem(key, std::move(hit.item));
    }
    hits.clear();

    const std::string receiptsFolder = context.host.path("/private/var/db/receipts");
    for (const auto& [vendorDomain, receipt] : receipts) {
        OrphanItem item;
        item.path = "pkg:" + receipt;
        item.locationLabel = "/private/var/db/receipts";
        item.requiresAdmin = true;
        item.matchedBy = "Installer package receipt (pkgutil --forget)";
        item.kind = OrphanItemKind::pkgReceipt;
        item.displayTitle = receipt;
        item.payload = {{OrphanPayloadKey::pkgID, receipt}};
        const std::string itemPath = item.path;
        context.addItem(vendorDomain, std::move(item));
        context.sizeSources.try_emplace(
            itemPath, std::vector<std::string>{text::joinPath(receiptsFolder, receipt + ".bom"),
                                               text::joinPath(receiptsFolder, receipt + ".plist")});
    }
}

}  // namespace tarnwick::OrphanScanner::detail
