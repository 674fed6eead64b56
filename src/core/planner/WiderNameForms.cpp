// The forms an application's name and identifiers take in real applications' files
// beyond the name and the identifiers themselves: identifier families, the product's own
// domain, identifiers made from the name, the name without an edition or the vendor's
// word, domains bought for the name, software tags and rc files.

#include <algorithm>

#include "core/orphans/IdentifierMatching.h"
#include "core/orphans/InstalledEcosystem.h"
#include "core/planner/ArtifactScanner.h"
#include "core/planner/InstalledNeighbours.h"
#include "core/planner/PlannerInternal.h"
#include "core/planner/WiderRules.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::ArtifactScanner {

namespace {

// What is put before or after a name to make a web domain of it ("getacme", "acmehq").
constexpr std::string_view kDomainAffixes[] = {"get", "use", "try", "app", "hq"};

bool isReverseDNSStart(std::string_view label) {
    return std::any_of(
        OrphanScanner::reverseDNSPrefixes.begin(), OrphanScanner::reverseDNSPrefixes.end(),
        [&](std::string_view prefix) { return prefix.substr(0, prefix.size() - 1) == label; });
}

// A word that says which edition of a product a name is, not what it is.
bool isEditionWord(std::string_view word) {
    if (word.size() == 1) return word[0] >= 'a' && word[0] <= 'z';
    return word == "launcher" || ignoredProductWords().contains(word);
}

std::vector<std::string> editionKeysOf(std::string_view appName,
                                       const std::vector<std::string>& nameKeys) {
    const std::string lower = text::lowercased(appName);
    const auto space = lower.rfind(' ');
    if (space == std::string::npos || !isEditionWord(std::string_view(lower).substr(space + 1)))
        return {};
    std::vector<std::string> keys;
    for (std::string key : ArtifactScanner::nameKeys(lower.substr(0, space)))
        if (std::find(nameKeys.begin(), nameKeys.end(), key) == nameKeys.end())
            keys.push_back(std::move(key));
    return keys;
}

bool isFramework(const EmbeddedComponent& component) {
    return component.relativePath.find(".framework") != std::string::npos;
}

}  // namespace

void WiderMatcher::deriveNameForms(const AppInspection& inspection) {
    editionKeys_ = editionKeysOf(inspection.appName, nameKeys_);
    const std::string name = text::lowercased(inspection.appName);
    if (const auto space = name.find(' '); vendor_ && space != std::string::npos &&
                                           name.substr(0, space) == *vendor_ &&
                                           name.find(' ', space + 1) != std::string::npos)
        vendorlessKeys_ = ArtifactScanner::nameKeys(name.substr(space + 1));
    namesakeVendor_ =
        vendor_ &&
        (std::find(nameKeys_.begin(), nameKeys_.end(), *vendor_) != nameKeys_.end() ||
         std::find(editionKeys_.begin(), editionKeys_.end(), *vendor_) != editionKeys_.end());
    // Frameworks are often another vendor's code: only the application's own bundles
    // lend their identifiers' stems.
    std::vector<std::string> own;
    if (inspection.components.empty()) own.push_back(text::lowercased(inspection.bundleID));
    for (const EmbeddedComponent& component : inspection.components)
        if (component.bundleID && !isFramework(component))
            own.push_back(text::lowercased(*component.bundleID));
    for (const std::string& ownID : own) {
        const auto labels = text::identifierLabels(ownID);
        if (labels.size() < 4 || text::graphemeCount(labels[2]) < 4 ||
            ignoredProductWords().contains(labels[2]))
            continue;
        const std::string stem = labels[0] + "." + labels[1] + "." + labels[2];
        if (!isUsableIdentifier(stem) || isProtectedName(stem) ||
            std::find(identifiers_.begin(), identifiers_.end(), stem) != identifiers_.end() ||
            std::find(families_.begin(), families_.end(), stem) != families_.end())
            continue;
        families_.push_back(stem);
        // The product's own domain only where the product is the application's name: a
        // word such as "player" is some other company's domain.
        const std::string domain = labels[0] + "." + labels[2];
        if (labels[2] != labels[1] &&
            std::find(nameKeys_.begin(), nameKeys_.end(), labels[2]) != nameKeys_.end() &&
            isUsableIdentifier(domain))
            productDomains_.push_back(domain);
    }
}

std::optional<WiderMatch> WiderMatcher::byFamily(std::string_view lower) const {
    std::string_view stem = withoutFileSuffix(lower);
    if (stem.starts_with("group.")) stem.remove_prefix(6);
    for (const std::string& family : families_)
        if (text::equalsOrStartsWithFollowedBy(stem, family))
            return WiderMatch{"Identifier Family (" + family + ")", true};
    return std::nullopt;
}

std::optional<WiderMatch> WiderMatcher::byProductDomain(std::string_view lower) const {
    const std::string_view stem = withoutFileSuffix(lower);
    for (const std::string& domain : productDomains_)
        if (text::equalsOrStartsWithFollowedBy(stem, domain))
            return WiderMatch{"Product Domain (" + domain + ")", true};
    return std::nullopt;
}

// "org.mozilla.tor browser", "com.electron.dockerdesktop": an identifier that a
// framework or a build tool made from the application's name.
std::optional<WiderMatch> WiderMatcher::byIdentifierEndingInName(std::string_view lower) const {
    const auto labels = text::identifierLabels(withoutFileSuffix(lower));
    if (labels.size() < 3 || !isReverseDNSStart(labels[0])) return std::nullopt;
    const std::string& last = labels.back();
    for (const auto* keys : {&nameKeys_, &editionKeys_})
        for (const std::string& key : *keys) {
            if (text::graphemeCount(key) < 5 || key.find('.') != std::string::npos ||
                !last.starts_with(key))
                continue;
            // A one-word name alone is too often a word ("reader") of another vendor's
            // identifier; a name of several words, or one with a part added, is not.
            const std::string_view rest = std::string_view(last).substr(key.size());
            const bool severalWords = key.find(' ') != std::string::npos;
            if ((rest.empty() && severalWords) ||
                (rest.size() > 1 && (rest[0] == '-' || rest[0] == '_' || rest[0] == ' ')) ||
                ignoredProductWords().contains(rest))
                return WiderMatch{"Identifier Ending in App Name (" + appName_ + ")"};
        }
    return std::nullopt;
}

std::optional<WiderMatch> WiderMatcher::byNameWithoutEdition(std::string_view lower) const {
    for (const std::string& key : editionKeys_)
        if (text::equalsOrStartsWithFollowedBy(lower, key))
            return WiderMatch{"App Name without Edition (" + appName_ + ")"};
    return std::nullopt;
}

std::optional<WiderMatch> WiderMatcher::byNameWithoutVendor(std::string_view lower) const {
    for (const std::string& key : vendorlessKeys_)
        if (text::equalsOrStartsWithFollowedBy(lower, key))
            return WiderMatch{"App Name without Vendor (" + appName_ + ")"};
    return std::nullopt;
}

// "com.getacme.app" for Acme: a web domain bought for the application's name.
std::optional<WiderMatch> WiderMatcher::byDomainNamedByApp(std::string_view lower) const {
    const auto labels = text::identifierLabels(withoutFileSuffix(lower));
    if (labels.size() < 3 || !isReverseDNSStart(labels[0])) return std::nullopt;
    const std::string& domain = labels[1];
    for (const auto* keys : {&nameKeys_, &editionKeys_})
        for (const std::string& key : *keys) {
            if (text::graphemeCount(key) < 5 || key.find(' ') != std::string::npos ||
                domain.size() <= key.size())
                continue;
            for (std::string_view affix : kDomainAffixes)
                if (domain == std::string(affix) + key || domain == key + std::string(affix))
                    return WiderMatch{"Vendor Domain Named by App (" + appName_ + ")"};
        }
    return std::nullopt;
}

// Software identification tags ("regid.1986-12.com.acme"), named by the vendor's domain.
std::optional<WiderMatch> WiderMatcher::bySoftwareTag(std::string_view lower) const {
    if (vendorDomain_.empty() || !lower.starts_with("regid.")) return std::nullopt;
    const std::size_t dot = lower.find('.', 6);
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view rest = lower.substr(dot + 1);
    if (rest == vendorDomain_ ||
        (rest.starts_with(vendorDomain_) &&
         std::string_view("._,").find(rest[vendorDomain_.size()]) != std::string_view::npos))
        return WiderMatch{"Software Identification Tag (" + vendorDomain_ + ")", true};
    return std::nullopt;
}

// "kritarc", "kritadisplayrc": the settings files of applications built on Unix toolkits.
std::optional<WiderMatch> WiderMatcher::byNameRcFile(std::string_view lower) const {
    if (lower.size() < 3 || !lower.ends_with("rc")) return std::nullopt;
    for (const std::string& key : nameKeys_) {
        if (text::graphemeCount(key) < 5 || !lower.starts_with(key)) continue;
        const std::string_view middle = lower.substr(key.size(), lower.size() - key.size() - 2);
        if (std::all_of(middle.begin(), middle.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            return WiderMatch{"App Name rc File (" + appName_ + ")"};
    }
    return std::nullopt;
}

}  // namespace tarnwick::ArtifactScanner
