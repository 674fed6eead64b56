#include "core/userdata/KeptPlaces.h"

#include <algorithm>

#include "core/system/PathUtilities.h"
#include "core/text/CaseFolding.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::UserData {
namespace {

bool namesOrLiesBelow(std::string_view name, std::string_view identifier) {
    return text::equalsOrStartsWithFollowedBy(name, identifier);
}

}  // namespace

KeptPlaces::KeptPlaces(const Host& host, const KeepList& list)
    : host_(host), identifiers_(list.identifiers) {
    for (const auto& path : list.paths) {
        const std::string standardized = PathUtilities::standardizedPath(host, path);
        KeptPath kept{host.displayPath(path), {}};
        const auto spellings = PathSafety::places::spellingsOf(resolver_, standardized);
        kept.spellings = {spellings.written, spellings.physical};
        if (auto real = resolver_.realPath(standardized))
            kept.spellings.push_back(text::caselessForm(*real));
        paths_.push_back(std::move(kept));
    }
}

std::optional<std::string> KeptPlaces::keeperOfPath(const std::string& path) {
    if (paths_.empty()) return std::nullopt;
    const std::string standardized = PathUtilities::standardizedPath(host_, path);
    if (!standardized.starts_with('/')) return std::nullopt;
    const auto place = PathSafety::places::spellingsOf(resolver_, standardized);
    for (const auto& kept : paths_)
        for (const auto& spelling : kept.spellings)
            if (text::isAtOrBelow(place.written, spelling) ||
                text::isAtOrBelow(place.physical, spelling))
                return kept.shown;
    return std::nullopt;
}

std::optional<std::string> KeptPlaces::keeperOfIdentifier(std::string_view identifier) const {
    if (identifier.empty()) return std::nullopt;
    const std::string lower = text::asciiLowercased(identifier);
    for (const auto& kept : identifiers_)
        if (namesOrLiesBelow(lower, kept)) return kept;
    return std::nullopt;
}

std::optional<std::string> KeptPlaces::keeperOf(const DiscoveredArtifact& artifact) {
    if (auto keeper = keeperOfPath(artifact.path)) return keeper;
    if (artifact.launchAgentLabel)
        if (auto keeper = keeperOfIdentifier(*artifact.launchAgentLabel)) return keeper;
    return keeperOfIdentifier(text::lastPathComponent(artifact.path));
}

std::optional<std::string> KeptPlaces::keeperOf(const OrphanGroup& group, const OrphanItem& item) {
    if (auto keeper = keeperOfIdentifier(group.identifier)) return keeper;
    for (const char* key :
         {OrphanPayloadKey::pkgID, OrphanPayloadKey::vendorDomain, OrphanPayloadKey::service})
        if (const auto found = item.payload.find(key); found != item.payload.end())
            if (auto keeper = keeperOfIdentifier(found->second)) return keeper;
    if (item.kind != OrphanItemKind::file) return std::nullopt;
    if (auto keeper = keeperOfPath(item.path)) return keeper;
    return keeperOfIdentifier(text::lastPathComponent(item.path));
}

bool keepsPreferencesDomain(const Host& host, const KeepList& list, const std::string& bundleID) {
    if (list.empty() || bundleID.empty()) return false;
    KeptPlaces kept(host, list);
    return kept.keeperOfIdentifier(bundleID) || kept.keeperOfIdentifier(bundleID + ".plist") ||
           kept.keeperOfPath(host.homePath("Library/Preferences/" + bundleID + ".plist"));
}

DroppedItems dropKeptItems(const Host& host, const KeepList& list, UninstallPlan& plan) {
    DroppedItems dropped;
    if (list.empty()) return dropped;
    KeptPlaces kept(host, list);
    std::erase_if(plan.artifacts, [&](const DiscoveredArtifact& artifact) {
        if (!kept.keeperOf(artifact)) return false;
        ++dropped.count;
        dropped.bytes += std::max<std::int64_t>(artifact.sizeBytes, 0);
        return true;
    });
    return dropped;
}

DroppedItems dropKeptItems(const Host& host, const KeepList& list, OrphanScanResult& result) {
    DroppedItems dropped;
    if (list.empty()) return dropped;
    KeptPlaces kept(host, list);
    for (auto& group : result.groups)
        std::erase_if(group.items, [&](const OrphanItem& item) {
            if (!kept.keeperOf(group, item)) return false;
            ++dropped.count;
            dropped.bytes += std::max<std::int64_t>(item.sizeBytes, 0);
            return true;
        });
    std::erase_if(result.groups, [](const OrphanGroup& group) { return group.items.empty(); });
    return dropped;
}

}  // namespace tarnwick::UserData
