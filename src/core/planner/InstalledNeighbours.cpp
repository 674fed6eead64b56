#include "core/planner/InstalledNeighbours.h"

#include <algorithm>

#include "core/orphans/IdentifierMatching.h"
#include "core/planner/ArtifactScanner.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::ArtifactScanner {

namespace {

bool isVersionText(std::string_view rest) {
    if (!rest.empty() && (rest[0] == ' ' || rest[0] == '-' || rest[0] == '_'))
        rest.remove_prefix(1);
    if (rest.empty() || rest[0] < '0' || rest[0] > '9') return false;
    return std::all_of(rest.begin(), rest.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// Words an identifier is followed by in the names of its helpers and updaters.
constexpr std::string_view kIdentifierSuffixes[] = {"updater", "update",   "helper",   "agent",
                                                    "daemon",  "launcher", "installer"};

}  // namespace

bool isUsableIdentifier(std::string_view lowerIdentifier) {
    const auto pieces = text::identifierLabels(lowerIdentifier);
    if (pieces.size() >= 3) return true;
    if (pieces.size() < 2) return false;
    // "org.krita" and "mega.mac" name someone; "com.apps" and "com.x" name no one.
    const bool domainFirst = std::any_of(
        OrphanScanner::reverseDNSPrefixes.begin(), OrphanScanner::reverseDNSPrefixes.end(),
        [&](std::string_view prefix) { return prefix.substr(0, prefix.size() - 1) == pieces[0]; });
    return !domainFirst ||
           (text::graphemeCount(pieces[1]) >= 3 && !ignoredVendorWords().contains(pieces[1]));
}

std::vector<std::string> nameKeys(std::string_view appName) {
    const std::string lower = text::lowercased(appName);
    std::string compact = lower;
    std::erase(compact, ' ');
    std::string unversioned = lower;
    const auto space = unversioned.rfind(' ');
    if (space != std::string::npos && isVersionText(unversioned.substr(space)))
        unversioned.erase(space);
    std::vector<std::string> keys;
    std::string compactUnversioned = unversioned;
    std::erase(compactUnversioned, ' ');
    for (const std::string& key : {lower, compact, unversioned, compactUnversioned})
        if (text::graphemeCount(key) >= 4 && !OrphanScanner::isAppleFolderName(key) &&
            std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    return keys;
}

InstalledNeighbours::InstalledNeighbours(const OrphanScanner::InstalledEcosystem& eco,
                                         const AppInspection& target) {
    const std::string targetID = text::lowercased(target.bundleID);
    const std::string targetDomain = OrphanScanner::vendorPrefix(targetID).value_or("");
    // The vendors of the target's own helpers and extensions too ("com.bigco" of an app
    // identified as "BigCo-Systems.Meet"); frameworks are often another vendor's code.
    std::vector<std::string> helperDomains;
    for (const EmbeddedComponent& component : target.components) {
        if (!component.bundleID || component.relativePath.find(".framework") != std::string::npos)
            continue;
        const std::string id = text::lowercased(*component.bundleID);
        if (!isUsableIdentifier(id)) continue;
        if (auto domain = OrphanScanner::vendorPrefix(id); domain && *domain != targetDomain)
            helperDomains.push_back(std::move(*domain));
    }
    const auto targetVendor = vendorAndProductTokens(targetID).vendor;
    const std::string prefix = target.appPath + "/";
    for (const OrphanScanner::InstalledBundle& bundle : eco.bundles) {
        // The target itself, and bundles inside it, are not its neighbours.
        if (bundle.path == target.appPath || bundle.path.starts_with(prefix)) continue;
        if (bundle.identifier.starts_with("com.apple.")) continue;
        Neighbour neighbour;
        neighbour.name = bundle.name;
        if (isUsableIdentifier(bundle.identifier))
            neighbour.identifiers.push_back(bundle.identifier);
        for (const std::string& id : bundle.embeddedIDs)
            if (isUsableIdentifier(id)) neighbour.identifiers.push_back(id);
        neighbour.nameKeys = nameKeys(bundle.name);
        neighbour.vendorToken = vendorAndProductTokens(bundle.identifier).vendor;
        if (!targetID.empty() && bundle.identifier == targetID) twins_.push_back(bundle.path);
        const std::string domain = OrphanScanner::vendorPrefix(bundle.identifier).value_or("");
        const bool sameVendor =
            (!targetDomain.empty() && domain == targetDomain) ||
            (targetVendor && neighbour.vendorToken == targetVendor) ||
            (!domain.empty() &&
             std::find(helperDomains.begin(), helperDomains.end(), domain) != helperDomains.end());
        if (sameVendor && std::find(vendorSiblings_.begin(), vendorSiblings_.end(), bundle.name) ==
                              vendorSiblings_.end())
            vendorSiblings_.push_back(bundle.name);
        neighbours_.push_back(std::move(neighbour));
    }
}

InstalledNeighbours::Claim InstalledNeighbours::claim(std::string_view entry,
                                                      std::size_t targetIdentifierLength) const {
    Claim claim;
    for (const Neighbour& neighbour : neighbours_) {
        bool owns = false;
        for (const std::string& id : neighbour.identifiers) {
            if (!entry.starts_with(id)) continue;
            const std::string_view rest = entry.substr(id.size());
            const bool suffixed =
                rest.empty() || rest[0] == '.' ||
                std::any_of(std::begin(kIdentifierSuffixes), std::end(kIdentifierSuffixes),
                            [&](std::string_view s) { return rest.starts_with(s); });
            if (!suffixed) continue;
            owns = true;
            if (id.size() > targetIdentifierLength && targetIdentifierLength > 0)
                claim.closerIdentifier = true;
            if (targetIdentifierLength == 0) claim.closerIdentifier = true;
        }
        for (const std::string& key : neighbour.nameKeys)
            owns = owns || OrphanScanner::matchesNameWithVersion(entry, key);
        owns = owns || (neighbour.vendorToken && entry == *neighbour.vendorToken);
        if (owns && std::find(claim.owners.begin(), claim.owners.end(), neighbour.name) ==
                        claim.owners.end())
            claim.owners.push_back(neighbour.name);
    }
    return claim;
}

}  // namespace tarnwick::ArtifactScanner
