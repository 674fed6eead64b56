/*
 * Free functions that each return why a change may not happen, or an empty text when it may;
 * Effects calls them right before acting. identifierRefusal is the base rule that
 * launchLabelRefusal builds on. reportPathRefusal is the first step of putBackDestinationRefusal.
 * The place checks resolve a path into its spellings through a FolderResolver, so different
 * spellings of a protected or system folder are matched.
 */
#include "core/gate/Policy.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "core/system/PathSafety.h"
#include "core/system/PathUtilities.h"
#include "core/system/ProtectedPlaces.h"
#include "core/text/CaseFolding.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::gate {
namespace {

using namespace std::string_view_literals;

// Enforced before the character scan.
constexpr std::size_t kMaxIdentifierBytes = 255;

// Domains that stand for every application's preferences, however spelt.
constexpr std::array kGlobalDomains{
    ".globalpreferences"sv,
    "nsglobaldomain"sv,
    "-g"sv,
    "-globaldomain"sv,
    "apple global domain"sv,
    "kcfpreferencesanyapplication"sv,
    "kcfpreferencescurrentapplication"sv,
};

// ASCII only: any byte of 0x80 or above fails, so non-ASCII identifiers are refused.
bool isIdentifierCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

std::string refused(std::string_view identifier, const std::string& why) {
    return "Refusing identifier \"" + std::string(identifier) + "\": " + why;
}

}  // namespace

std::string identifierRefusal(std::string_view identifier) {
    // The global-domain test comes before the leading "-" test, so "-g" gets the global-domain
    // reason. It compares in lower case, so "NSGlobalDomain" matches too.
    if (identifier.empty()) return "Refusing an empty identifier";
    const std::string lower = text::asciiLowercased(identifier);
    if (std::find(kGlobalDomains.begin(), kGlobalDomains.end(), lower) != kGlobalDomains.end())
        return refused(identifier, "a global preferences domain");
    if (identifier.front() == '-') return refused(identifier, "it would be read as an option");
    if (identifier.size() > kMaxIdentifierBytes)
        return refused(identifier, "longer than 255 bytes");
    if (!std::all_of(identifier.begin(), identifier.end(), isIdentifierCharacter))
        return refused(identifier,
                       "only letters, digits, \".\", \"-\" and \"_\" make an identifier");
    // "com.x" passes; "app", ".com.x", "com.x." and "com..x" are refused.
    if (identifier.find('.') == std::string_view::npos || identifier.front() == '.' ||
        identifier.back() == '.' || identifier.find("..") != std::string_view::npos)
        return refused(identifier, "not a reverse-DNS identifier of two or more labels");
    // Also refuses the "apple." prefix, which Effects' keychain check does not.
    if (lower == "com.apple" || lower.starts_with("com.apple.") || lower.starts_with("apple.") ||
        lower.starts_with("group.com.apple."))
        return refused(identifier, "Apple's");
    return {};
}

std::string launchLabelRefusal(std::string_view label, std::string_view owner) {
    if (std::string refusal = identifierRefusal(label); !refusal.empty()) return refusal;
    const std::string lowerLabel = text::asciiLowercased(label);
    const std::string lowerOwner = text::asciiLowercased(owner);
    // The owner must itself be a valid identifier. With owner "com.X.App", label
    // "com.x.app.helper" passes and "com.x.apphelper" is refused, because the extension needs a
    // dot.
    if (owner.empty() || !identifierRefusal(owner).empty() ||
        (lowerLabel != lowerOwner && !lowerLabel.starts_with(lowerOwner + ".")))
        return "Refusing launch job \"" + std::string(label) + "\": it is not " +
               (owner.empty() ? std::string("the application's")
                              : "\"" + std::string(owner) + "\" or one of its jobs");
    return {};
}

std::string reportPathRefusal(const std::string& path) {
    if (path.empty() || path.front() != '/') return "Refusing relative path: " + path;
    if (path.find('\0') != std::string::npos) return "Refusing a path that holds a NUL";
    // Walks the components after the leading "/". "/" passes. "/a/" is refused by its empty last
    // component, and "/a//b" by its empty middle component.
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view component(path.data() + start, end - start);
        if (component == "." || component == ".." || (component.empty() && end != path.size()) ||
            (component.empty() && path.size() > 1))
            return "Refusing a path with empty, \".\" or \"..\" components: " + path;
        // After the last component, start moves past the end of the string and the loop stops.
        start = end + 1;
    }
    return {};
}

// The checks run cheapest and most basic first: path form, root, simulated containment, protected
// places, Apple names, cloud stores, parent folder. The first refusal is returned.
std::string putBackDestinationRefusal(const Host& host, const std::string& path) {
    if (std::string refusal = reportPathRefusal(path); !refusal.empty()) return refusal;
    const std::string standardized = PathUtilities::standardizedPath(host, path);
    PathSafety::places::FolderResolver resolver;
    const auto place = PathSafety::places::spellingsOf(resolver, standardized);
    if (standardized == "/" || PathSafety::places::namesSimulatedMacRoot(host, resolver, place))
        return "Refusing to put anything back as the Mac's root";
    if (host.isSimulated() &&
        !PathSafety::places::liesInsideSimulatedMac(host, resolver, standardized))
        return "Refusing path outside the simulated Mac: " + path;
    if (PathSafety::places::matchesAny(place,
                                       PathSafety::places::protectedRootSpellings(host, resolver)))
        return "Refusing to put anything back as a protected folder: " + path;

    const std::string name = text::lastPathComponent(standardized);
    const std::string lowerName = text::asciiLowercased(name);
    // Only the last component is checked: ".../Preferences/com.apple.foo.plist" is refused.
    if (lowerName.starts_with("com.apple.") || lowerName.starts_with("group.com.apple."))
        return "Refusing Apple system domain: " + name;
    if (PathSafety::places::liesInCloudStore(place))
        return "Refusing cloud-sync store path: " + path;

    const std::string parent = text::deletingLastPathComponent(standardized);
    const auto parentPlace = PathSafety::places::spellingsOf(resolver, parent);
    const bool parentIsRoot =
        parent == "/" || PathSafety::places::namesSimulatedMacRoot(host, resolver, parentPlace);
    if (parentIsRoot) return "Refusing to put anything back into the Mac's root folder: " + path;
    if (std::string folder = PathSafety::places::systemsOwnFolderHolding(host, resolver, place);
        !folder.empty())
        return "Refusing to put anything back into the system's own folder " + folder + ": " + path;
    struct stat parentStatus {};
    // lstat does not follow links, so a symlinked parent is reported as a link instead of being
    // followed.
    if (::lstat(parent.c_str(), &parentStatus) != 0)
        return "The folder it was in no longer exists (" + parent + ")";
    if (S_ISLNK(parentStatus.st_mode))
        return "Safety stop: parent directory is a symlink (" + parent + ")";
    if (!S_ISDIR(parentStatus.st_mode))
        return "The folder it was in is not a folder (" + parent + ")";
    return {};
}

std::string privilegedPlaceRefusal(const Host& host, const std::string& path,
                                   std::optional<unsigned> owner) {
    PathSafety::places::FolderResolver resolver;
    const auto place =
        PathSafety::places::spellingsOf(resolver, PathUtilities::standardizedPath(host, path));
    const std::string folder = PathSafety::places::privilegedFolderHolding(host, resolver, place);
    // Outside root-only folders anything may go back. Inside, only a recorded owner of 0 passes:
    // owner 501 is refused, and so is an owner that was not recorded, since an empty optional
    // never equals 0.
    if (folder.empty() || owner == 0u) return {};
    return "Refusing to put an item that root did not own into " + folder +
           ", where the system runs it as root: " + path;
}

}  // namespace tarnwick::gate
