#include "core/planner/WiderRules.h"

#include <algorithm>

#include "core/orphans/IdentifierMatching.h"
#include "core/orphans/InstalledEcosystem.h"
#include "core/planner/ArtifactScanner.h"
#include "core/planner/InstalledNeighbours.h"
#include "core/planner/PlannerInternal.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::ArtifactScanner {

namespace {

constexpr std::string_view kIdentifierSuffixes[] = {"updater", "update",   "helper",    "agent",
                                                    "daemon",  "launcher", "installer", "-"};
// Name endings of files that carry an identifier.
constexpr std::string_view kFileSuffixes[] = {".lssharedfilelist.plist.lockfile",
                                              ".lssharedfilelist.plist",
                                              ".plist.lockfile",
                                              ".plist",
                                              ".savedstate",
                                              ".binarycookies"};
// What a vendor's own helpers are called, whichever application installed them.
constexpr std::string_view kInfrastructureWords[] = {"update", "crash",  "helper", "agent",
                                                     "daemon", "shared", "common", "licens"};
// Words that follow a name, run together, in the names of its installers and helpers
// ("zoominstall.log", "acmeupdater").
constexpr std::string_view kHelperWords[] = {"install", "update",   "helper", "agent",
                                             "daemon",  "launcher", "crash"};

bool startsWithHelperWord(std::string_view rest) {
    return std::any_of(std::begin(kHelperWords), std::end(kHelperWords),
                       [&](std::string_view w) { return rest.starts_with(w); });
}

bool isVersion(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// `lower` starts with `key` and, in the entry as listed, a word ends there: the
// name ends, or a separator, a capital letter or a digit follows.
bool startsWithWord(std::string_view entry, std::string_view lower, std::string_view key) {
    if (key.empty() || !lower.starts_with(key)) return false;
    if (lower.size() == key.size()) return true;
    const char next = lower[key.size()];
    if (next == ' ' || next == '-' || next == '_' || next == '.') return true;
    if (entry.size() != lower.size()) return false;  // letters changed length: no case to read
    const char listed = entry[key.size()];
    return (listed >= 'A' && listed <= 'Z') || (listed >= '0' && listed <= '9');
}

// Names the wider rules look at: no control characters, no leading dash or dot. A name
// built to look like an application's ("com.acme.app\nfake") matches only the exact rules.
bool isPlainName(std::string_view name) {
    if (name.empty() || name[0] == '-' || name[0] == '.') return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// The label is one of the words, or starts with one where a word ends ("fusionDaemon",
// "pycharm2025", "steam-helper"); `listed` is the label in the case listed, when known.
bool relatesTo(std::string_view label, std::string_view listed,
               const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
        if (text::graphemeCount(w) < 4 || !label.starts_with(w)) return false;
        if (label.size() == w.size()) return true;
        const char next = label[w.size()];
        if (next == '-' || next == '_' || next == ' ' || (next >= '0' && next <= '9')) return true;
        return listed.size() == label.size() && listed[w.size()] >= 'A' && listed[w.size()] <= 'Z';
    });
}

}  // namespace

std::string_view withoutFileSuffix(std::string_view lower) {
    for (std::string_view suffix : kFileSuffixes)
        if (lower.size() > suffix.size() && lower.ends_with(suffix))
            return lower.substr(0, lower.size() - suffix.size());
    return lower;
}

WiderMatcher::WiderMatcher(const AppInspection& inspection) : appName_(inspection.appName) {
    for (const std::string& id : inspection.allBundleIDs) {
        const std::string lower = text::lowercased(id);
        if (!isUsableIdentifier(lower) || isProtectedName(lower)) continue;
        identifiers_.push_back(lower);
        identifiersAsGiven_.push_back(id);
    }
    nameKeys_ = ArtifactScanner::nameKeys(inspection.appName);
    const std::string id = text::lowercased(inspection.bundleID);
    const auto tokens = vendorAndProductTokens(id);
    vendor_ = tokens.vendor;
    product_ = tokens.product;
    if (vendor_ && isUsableIdentifier(id))
        vendorDomain_ = OrphanScanner::vendorPrefix(id).value_or("");
    if (inspection.teamID && OrphanScanner::isAppleTeamID(*inspection.teamID)) {
        teamAsGiven_ = *inspection.teamID;
        team_ = text::lowercased(teamAsGiven_);
    }
    deriveNameForms(inspection);
}

std::size_t WiderMatcher::identifierLength(std::string_view lower) const {
    std::size_t longest = 0;
    for (const std::string& id : identifiers_) {
        if (!lower.starts_with(id) || id.size() <= longest) continue;
        const std::string_view rest = lower.substr(id.size());
        if (rest.empty() || rest[0] == '.' ||
            std::any_of(std::begin(kIdentifierSuffixes), std::end(kIdentifierSuffixes),
                        [&](std::string_view s) { return rest.starts_with(s); }))
            longest = id.size();
    }
    return longest;
}

std::optional<WiderMatch> WiderMatcher::byIdentifierVariant(std::string_view lower) const {
    for (std::size_t i = 0; i < identifiers_.size(); ++i) {
        const std::string& id = identifiers_[i];
        if (!lower.starts_with(id) || lower.size() == id.size() || lower[id.size()] == '.')
            continue;
        const std::string_view rest = lower.substr(id.size());
        if (std::any_of(std::begin(kIdentifierSuffixes), std::end(kIdentifierSuffixes),
                        [&](std::string_view s) { return rest.starts_with(s); }))
            return WiderMatch{"Bundle ID Variant (" + identifiersAsGiven_[i] + ")", false,
                              id.size()};
    }
    return std::nullopt;
}

std::optional<WiderMatch> WiderMatcher::byNameWithVersion(std::string_view lower) const {
    for (const std::string& key : nameKeys_)
        if (OrphanScanner::matchesNameWithVersion(lower, key) && lower != key &&
            !lower.starts_with(key + "."))
            return WiderMatch{"App Name with Version (" + appName_ + ")"};
    return std::nullopt;
}

std::optional<WiderMatch> WiderMatcher::byNamePrefix(std::string_view entry,
                                                     std::string_view lower) const {
    for (const std::string& key : nameKeys_)
        if (startsWithWord(entry, lower, key))
            return WiderMatch{"App Name Prefix (" + appName_ + ")"};
    for (const std::string& key : nameKeys_)
        if (lower.starts_with(key) && startsWithHelperWord(lower.substr(key.size())))
            return WiderMatch{"App Name with Helper Word (" + appName_ + ")"};
    return std::nullopt;
}

std::optional<WiderMatch> WiderMatcher::byIdentifierNamingApp(std::string_view lower) const {
    const auto pieces = text::identifierLabels(withoutFileSuffix(lower));
    if (pieces.size() < 3) return std::nullopt;
    // The vendor's word and the name begin alike ("org.keepassx.keepassxc" for KeePassXC).
    const std::string_view vendorLabel = pieces[1];
    const bool vendorAlike = std::any_of(nameKeys_.begin(), nameKeys_.end(), [&](const auto& key) {
        return vendorLabel.size() >= 4 && key.size() >= 4 &&
               key.substr(0, 4) == vendorLabel.substr(0, 4);
    });
    if (!vendorAlike) return std::nullopt;
    for (std::size_t i = 2; i < pieces.size(); ++i)
        if (std::find(nameKeys_.begin(), nameKeys_.end(), pieces[i]) != nameKeys_.end())
            return WiderMatch{"Identifier Naming App (" + appName_ + ")"};
    return std::nullopt;
}

std::optional<WiderMatch> WiderMatcher::byVendorIdentifier(std::string_view lower,
                                                           std::string_view listed) const {
    if (vendorDomain_.empty()) return std::nullopt;
    const std::string_view stem = withoutFileSuffix(lower);
    const std::string reason = "Vendor Identifier (" + vendorDomain_ + ")";
    if (stem == vendorDomain_) return WiderMatch{reason, true};
    std::vector<std::string> words = nameKeys_;
    words.insert(words.end(), editionKeys_.begin(), editionKeys_.end());
    if (product_) words.push_back(*product_);
    for (const std::string& prefix : {vendorDomain_ + ".", *vendor_ + "."}) {
        if (!stem.starts_with(prefix)) continue;
        const auto rest = text::identifierLabels(stem.substr(prefix.size()));
        if (rest.empty()) continue;
        const std::string& next = rest.front();
        // The same label in the case listed (lower-casing keeps the length of plain names).
        const std::string_view listedNext = listed.size() == lower.size()
                                                ? listed.substr(prefix.size(), next.size())
                                                : std::string_view();
        const bool infrastructure =
            std::any_of(std::begin(kInfrastructureWords), std::end(kInfrastructureWords),
                        [&](std::string_view w) { return next.find(w) != std::string::npos; });
        // The application's own product: its own. A version or the vendor's helpers:
        // shared by the vendor's applications (never under the bare vendor word).
        if (relatesTo(next, listedNext, words)) return WiderMatch{reason, false};
        if (prefix != *vendor_ + "." &&
            (isVersion(next) || infrastructure || relatesTo(next, listedNext, {*vendor_})))
            return WiderMatch{reason, true};
        if (prefix == vendorDomain_ + "." && namesakeVendor_)
            return WiderMatch{"Namesake Vendor Identifier (" + vendorDomain_ + ")", true};
    }
    return std::nullopt;
}

std::optional<WiderMatch> WiderMatcher::byVendorName(std::string_view entry,
                                                     std::string_view lower) const {
    if (!vendor_ || OrphanScanner::isAppleFolderName(*vendor_)) return std::nullopt;
    if (startsWithWord(entry, lower, *vendor_))
        return WiderMatch{"Vendor Name (" + *vendor_ + ")", true};
    if (lower.starts_with(*vendor_) && startsWithHelperWord(lower.substr(vendor_->size())))
        return WiderMatch{"Vendor Name with Helper Word (" + *vendor_ + ")", true};
    return std::nullopt;
}

std::optional<WiderMatch> WiderMatcher::byTeam(std::string_view lower) const {
    if (team_.empty() || !lower.starts_with(team_ + ".")) return std::nullopt;
    return WiderMatch{"Team ID (" + teamAsGiven_ + ")", true};
}

std::optional<WiderMatch> WiderMatcher::byVendorGroup(std::string_view lower) const {
    if (vendorDomain_.empty()) return std::nullopt;
    const std::string group = "group." + vendorDomain_;
    if (lower == group || lower.starts_with(group + "."))
        return WiderMatch{"App Group of Vendor (" + vendorDomain_ + ")", true};
    return std::nullopt;
}

std::optional<WiderMatch> WiderMatcher::matchIdentifier(std::string_view lower) const {
    if (isProtectedName(lower) || !isPlainName(lower)) return std::nullopt;
    for (std::size_t i = 0; i < identifiers_.size(); ++i) {
        const std::string& id = identifiers_[i];
        if (lower == id || lower.starts_with(id + "."))
            return WiderMatch{"Bundle ID (" + identifiersAsGiven_[i] + ")", false, id.size()};
    }
    if (auto m = byIdentifierVariant(lower)) return m;
    if (auto m = byVendorIdentifier(lower, {})) return m;
    if (auto m = byFamily(lower)) return m;
    if (auto m = byProductDomain(lower)) return m;
    return byIdentifierEndingInName(lower);
}

std::optional<WiderMatch> WiderMatcher::match(std::string_view entry) const {
    const std::string lower = text::lowercased(entry);
    if (isProtectedName(lower) || !isPlainName(entry)) return std::nullopt;
    if (auto m = byIdentifierVariant(lower)) return m;
    if (auto m = byTeam(lower)) return m;
    if (auto m = byVendorGroup(lower)) return m;
    if (auto m = bySoftwareTag(lower)) return m;
    if (auto m = byVendorIdentifier(lower, entry)) return m;
    if (auto m = byFamily(lower)) return m;
    if (auto m = byProductDomain(lower)) return m;
    // Names never match Apple's own folders.
    if (OrphanScanner::isAppleFolderName(lower)) return std::nullopt;
    if (auto m = byNameWithVersion(lower)) return m;
    if (auto m = byIdentifierNamingApp(lower)) return m;
    if (auto m = byIdentifierEndingInName(lower)) return m;
    if (auto m = byDomainNamedByApp(lower)) return m;
    if (auto m = byNameWithoutEdition(lower)) return m;
    if (auto m = byNameWithoutVendor(lower)) return m;
    if (auto m = byNameRcFile(lower)) return m;
    if (auto m = byNamePrefix(entry, lower)) return m;
    return byVendorName(entry, lower);
}

}  // namespace tarnwick::ArtifactScanner
