#include <algorithm>

#include "core/orphans/InstalledEcosystem.h"
#include "core/planner/ArtifactScanner.h"
#include "core/planner/InstalledNeighbours.h"
#include "core/planner/PlannerInternal.h"
#include "core/plist/PropertyList.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::ArtifactScanner {

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string withoutSpaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

// Lower-case candidates of at least `minimum` characters, first occurrence kept.
std::vector<std::string> distinctCandidates(std::initializer_list<std::string> values,
                                            std::size_t minimum) {
    std::vector<std::string> kept;
    for (const std::string& value : values)
        if (text::graphemeCount(value) >= minimum &&
            std::find(kept.begin(), kept.end(), value) == kept.end())
            kept.push_back(value);
    return kept;
}

}  // namespace

bool isProtectedName(std::string_view lowercasedName) {
    return lowercasedName.starts_with("com.apple.") ||
           lowercasedName.starts_with("group.com.apple.");
}

bool isUUIDText(std::string_view value) {
    if (value.size() != 36) return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? value[i] != '-' : !isHexDigit(value[i])) return false;
    }
    return true;
}

NameMatcher::NameMatcher(const std::vector<std::string>& bundleIDs, std::string_view appName)
    : bundleIDs_(bundleIDs), appName_(appName), appNameLower_(text::lowercased(appName)) {
    bundleIDsLower_.reserve(bundleIDs.size());
    for (const std::string& id : bundleIDs) bundleIDsLower_.push_back(text::lowercased(id));
    nameUsable_ = text::graphemeCount(appNameLower_) >= 3;
}

std::optional<std::string> NameMatcher::reason(std::string_view entryName) const {
    return reasonForLowercased(text::lowercased(entryName));
}

std::optional<std::string> NameMatcher::reasonForLowercased(std::string_view entry) const {
    if (isProtectedName(entry)) return std::nullopt;
    for (std::size_t i = 0; i < bundleIDsLower_.size(); ++i) {
        // An empty, one-label or generic identifier ("com", "com.apps") would claim
        // every name of a whole domain.
        if (!isUsableIdentifier(bundleIDsLower_[i])) continue;
        if (text::equalsOrStartsWithFollowedBy(entry, bundleIDsLower_[i], "."))
            return "Bundle ID (" + bundleIDs_[i] + ")";
    }
    if (!nameUsable_) return std::nullopt;
    // Apple's own folders ("AddressBook", "Dock") are never an application's by its name.
    if (OrphanScanner::isAppleFolderName(entry)) return std::nullopt;
    if (text::equalsOrStartsWithFollowedBy(entry, appNameLower_, "."))
        return "App Name (" + appName_ + ")";
    return std::nullopt;
}

std::optional<std::string> matchReason(std::string_view entryName,
                                       const std::vector<std::string>& bundleIDs,
                                       std::string_view appName) {
    return NameMatcher(bundleIDs, appName).reason(entryName);
}

bool isExactAppGroupMatch(std::string_view entryName,
                          const std::set<std::string, std::less<>>& exactAppGroupsLower) {
    const std::string entry = text::lowercased(entryName);
    if (isProtectedName(entry)) return false;
    return exactAppGroupsLower.contains(entry);
}

VendorAndProduct vendorAndProductTokens(std::string_view bundleID) {
    const std::string lower = text::lowercased(bundleID);
    if (lower.starts_with("com.apple.")) return {};
    const std::vector<std::string> pieces = text::identifierLabels(lower);
    if (pieces.size() < 3) return {};
    VendorAndProduct tokens;
    if (text::graphemeCount(pieces[1]) >= 4 && !ignoredVendorWords().contains(pieces[1]))
        tokens.vendor = pieces[1];
    if (text::graphemeCount(pieces[2]) >= 4 && !ignoredProductWords().contains(pieces[2]))
        tokens.product = pieces[2];
    return tokens;
}

bool matchesVendorTempEntry(std::string_view entryName, std::string_view vendorToken) {
    const std::string token = text::lowercased(vendorToken);
    if (text::graphemeCount(token) < 4) return false;
    std::string_view entry;
    const std::string lower = text::lowercased(entryName);
    entry = lower;
    if (entry.starts_with(".")) entry.remove_prefix(1);
    return text::equalsOrStartsWithFollowedBy(entry, token, "-_.");
}

bool isDiagnosticReportMatch(std::string_view entryName, std::string_view appName,
                             const std::optional<std::string>& productToken) {
    const std::string entry = text::lowercased(entryName);
    const std::string name = text::lowercased(appName);
    const auto candidates = distinctCandidates(
        {name, withoutSpaces(name), productToken ? text::lowercased(*productToken) : std::string()},
        4);
    return std::any_of(candidates.begin(), candidates.end(), [&](const std::string& c) {
        return entry.size() > c.size() && entry.starts_with(c) &&
               (entry[c.size()] == '-' || entry[c.size()] == '_');
    });
}

bool isCrashReporterMatch(std::string_view entryName, std::string_view appName) {
    const std::string name = text::lowercased(appName);
    if (text::graphemeCount(name) < 3) return false;
    if (!text::lowercased(entryName).ends_with(".plist")) return false;
    // ".plist" lower-cases to itself, so the suffix is the last six bytes in either case.
    const std::string_view stem = entryName.substr(0, entryName.size() - 6);
    const std::string stemLower = text::lowercased(stem);
    for (const std::string& c : distinctCandidates({name, withoutSpaces(name)}, 3)) {
        if (!stemLower.starts_with(c + "_")) continue;
        // The remainder in the listed case: lower-casing keeps ASCII lengths, and a UUID is ASCII.
        const std::string_view restLower = std::string_view(stemLower).substr(c.size() + 1);
        if (isUUIDText(restLower)) return true;
    }
    return false;
}

std::optional<std::string> containerMetadataIdentifier(const std::string& containerPath) {
    const auto plist = PropertyList::readFile(
        text::joinPath(containerPath, ".com.apple.containermanagerd.metadata.plist"));
    if (!plist || !plist->root().isDictionary()) return std::nullopt;
    auto identifier = plist->root()["MCMMetadataIdentifier"].string();
    if (!identifier || identifier->empty()) return std::nullopt;
    return identifier;
}

}  // namespace tarnwick::ArtifactScanner
