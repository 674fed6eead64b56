// Steps over the user's own folders: the library locations, ~/Library itself,
// the per-user cache and temporary folders and the dotfiles.

#include <algorithm>

#include "core/orphans/InstalledEcosystem.h"
#include "core/planner/PlanWalk.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::ArtifactScanner {

namespace {
// Finder's per-folder metadata file; it belongs to no application, so every listing that could
// return it skips it.
constexpr std::string_view kDSStore = ".DS_Store";
// An em dash with a space on each side. It separates a match reason from the caution that follows
// it in matchedBy texts.
constexpr std::string_view kDash = " \u2014 ";
}  // namespace

// Asks the primary matcher about the lowercased entry name. A hit becomes a standard-tier,
// link-aware proposal carrying the location row's category and the caller's label. On a miss it
// returns nullopt, and stepUserLibraryLocations goes on to its container, script, vendor and wider
// checks.
std::optional<PlanWalk::Proposal> PlanWalk::ownEntry(const UserLibraryLocation& row,
                                                     const std::string& label,
                                                     const std::string& full,
                                                     const std::string& lower) const {
    // reasonForLowercased expects a name that is already lowercased, so callers pass `lower`,
    // never the original entry.
    auto reason = matcher_.reasonForLowercased(lower);
    if (!reason) return std::nullopt;
    return Proposal{.path = full,
                    .category = row.category,
                    .locationLabel = label,
                    .matchedBy = std::move(*reason),
                    .tier = SafetyTier::standard,
                    .linkAware = true};
}

// For sandbox containers whose folder name is a UUID rather than an identifier. The identifier is
// read from the container's metadata and then matched by identifierMatcher_. Unlike the other
// proposals here, this one does not set linkAware.
std::optional<PlanWalk::Proposal> PlanWalk::containerByMetadata(const std::string& entry,
                                                                const std::string& full) const {
    // The UUID check runs first, so the directory status query is made only for names shaped like
    // a UUID.
    if (!isUUIDText(entry) || !PathUtilities::isDirectory(full)) return std::nullopt;
    const auto identifier = containerMetadataIdentifier(full);
    if (!identifier) return std::nullopt;
    auto reason = identifierMatcher_.reason(*identifier);
    if (!reason) return std::nullopt;
    return Proposal{.path = full,
                    .category = ArtifactCategory::container,
                    .locationLabel = "~/Library/Containers",
                    .matchedBy = "Container Metadata (" + *reason + ")",
                    .tier = SafetyTier::standard};
}

// An Application Scripts entry is proposed only when its lowercased name is exactly one of
// exactGroups_. It goes to the sharedReview tier because the group is shared.
std::optional<PlanWalk::Proposal> PlanWalk::exactGroupScript(const std::string& full,
                                                             const std::string& lower) const {
    // isProtectedName is tested first, so a protected name is never proposed even when
    // exactGroups_ lists it.
    if (isProtectedName(lower) || !exactGroups_.contains(lower)) return std::nullopt;
    return Proposal{.path = full,
                    .category = ArtifactCategory::groupContainer,
                    .locationLabel = "~/Library/Application Scripts",
                    .matchedBy = "Exact Entitlement App Group (Shared)",
                    .tier = SafetyTier::sharedReview,
                    .linkAware = true};
}

// The last check for a top-level entry. wider_ gets the original-case entry, and the match's
// vendorShared flag is passed through unchanged.
std::optional<PlanWalk::Proposal> PlanWalk::widerEntry(const UserLibraryLocation& row,
                                                       const std::string& label,
                                                       const std::string& entry,
                                                       const std::string& full) const {
    auto match = wider_.match(entry);
    if (!match) return std::nullopt;
    return Proposal{.path = full,
                    .category = row.category,
                    .locationLabel = label,
                    .matchedBy = std::move(match->reason),
                    .tier = SafetyTier::standard,
                    .linkAware = true,
                    .vendorShared = match->vendorShared};
}

// The checks run in a fixed order and the first hit wins: primary matcher, vendor product,
// diagnostic report, crash reporter, then the wider name forms.
std::optional<WiderMatch> PlanWalk::subEntryReason(const std::string& sub,
                                                   const std::string& subLower, bool vendorFolder,
                                                   bool crashFolder, bool diagnosticsFolder) const {
    if (auto reason = matcher_.reasonForLowercased(subLower)) return WiderMatch{std::move(*reason)};
    // The product must be the whole name or be followed by a dot. With product "studio", "studio"
    // and "studio.plist" match, but "studiotools" does not.
    if (vendorFolder && product_ &&
        (subLower == *product_ || subLower.starts_with(*product_ + ".")))
        return WiderMatch{"Vendor/Product (" + inspection_.bundleID + ")"};
    // The diagnosticsFolder and crashFolder flags are true only inside folders lowercased to
    // "diagnosticreports" and "crashreporter". These matchers get the original-case name.
    if (diagnosticsFolder && isDiagnosticReportMatch(sub, inspection_.appName, product_))
        return WiderMatch{"DiagnosticReport (" + inspection_.appName + ")"};
    if (crashFolder && isCrashReporterMatch(sub, inspection_.appName))
        return WiderMatch{"CrashReporter (" + inspection_.appName + ")"};
    return wider_.match(sub);
}

// Proposes each matching entry one level below a library location as userData, labelled
// "label/entry". When the folder is the vendor's, it also gathers other installed applications
// that own entries there. After the loop it offers the vendor folder itself for shared review.
void PlanWalk::searchSubfolder(const std::string& label, const std::string& entry,
                               const std::string& full, const std::string& lower) {
    const bool vendorFolder = vendor_ && lower == *vendor_;
    const std::string subLabel = label + "/" + entry;
    std::vector<std::string> othersInside;  // installed applications with data in a vendor folder
    // Native messaging host folders are collected only while walking Application Support.
    const bool inSupport = label == "~/Library/Application Support";
    for (const std::string& sub : list(full, true)) {
        if (sub == kDSStore) continue;
        if (inSupport) noteMessagingHosts(text::joinPath(full, sub), sub);
        const std::string subLower = text::lowercased(sub);
        // Owners are gathered for every entry of a vendor folder, including entries that then
        // match this application.
        if (vendorFolder) noteOwnersInside(text::joinPath(full, sub), subLower, othersInside);
        auto reason = subEntryReason(sub, subLower, vendorFolder, lower == "crashreporter",
                                     lower == "diagnosticreports");
        if (!reason) continue;
        addArtifact({.path = text::joinPath(full, sub),
                     .category = ArtifactCategory::userData,
                     .locationLabel = subLabel,
                     .matchedBy = std::move(reason->reason),
                     .tier = SafetyTier::standard,
                     .linkAware = true,
                     .vendorShared = reason->vendorShared});
    }
    // A folder that is not the vendor's is never proposed whole; only its matching entries are.
    if (!vendorFolder) return;
    // vendorShared is set only when no other installed application claimed an entry inside.
    // Otherwise share is given the folder and othersInside before the folder is added.
    Proposal folder{.path = full,
                    .category = ArtifactCategory::groupContainer,
                    .locationLabel = label,
                    .matchedBy = "Vendor Folder (" + entry + std::string(kDash) +
                                 "inspect before removing if other " + entry + " apps remain)",
                    .tier = SafetyTier::sharedReview,
                    .vendorShared = othersInside.empty()};
    if (!othersInside.empty()) share(folder, othersInside);
    addArtifact(std::move(folder));
}

// "Mozilla/NativeMessagingHosts", "Google/Chrome/NativeMessagingHosts": one status query
// per entry the walk lists anyway, no listing of its own.
void PlanWalk::noteMessagingHosts(const std::string& path, const std::string& name) {
    // Covers a vendor folder that holds the hosts folder directly. The path is recorded if it is a
    // directory; no symlink check is made here.
    if (name == "NativeMessagingHosts") {
        if (PathUtilities::isDirectory(path)) messagingHostFolders_.push_back(path);
        return;
    }
    // Otherwise the check looks one level further down, for example
    // ".../Google/Chrome/NativeMessagingHosts". A symlinked inner folder is not recorded.
    const std::string inner = text::joinPath(path, "NativeMessagingHosts");
    if (PathUtilities::isDirectory(inner) && !PathUtilities::isSymlink(inner))
        messagingHostFolders_.push_back(inner);
}

// Installed applications other than this one whose names or identifiers name an
// entry of a vendor folder, or an entry one level further down.
void PlanWalk::noteOwnersInside(const std::string& path, const std::string& lower,
                                std::vector<std::string>& owners) {
    // Claims a name through neighbours_, passing wider_.identifierLength of that name. Each
    // returned owner not already listed is moved into owners, so the list holds no duplicates.
    auto note = [&](const std::string& name) {
        for (std::string& owner : neighbours_.claim(name, wider_.identifierLength(name)).owners)
            if (std::find(owners.begin(), owners.end(), owner) == owners.end())
                owners.push_back(std::move(owner));
    };
    // The entry's own lowercased name is claimed whether it is a file or a folder.
    note(lower);
    if (!PathUtilities::isDirectory(path)) return;
    for (const std::string& inner : list(path, false)) {
        std::string innerLower = text::lowercased(inner);
        // Drops a ".json" suffix before claiming, so "acme-sync.json" is claimed as "acme-sync".
        // An inner name is claimed only when identifierLength returns zero for it.
        if (innerLower.ends_with(".json")) innerLower.resize(innerLower.size() - 5);
        if (wider_.identifierLength(innerLower) == 0) note(innerLower);
    }
}

// Each top-level entry gets at most one proposal, and the first match wins. The order is ownEntry,
// container metadata (Containers only), exact group script (Application Scripts only), vendor
// folder search, wider forms, and finally a search of unmatched depth-two directories.
void PlanWalk::stepUserLibraryLocations() {
    // step_ advances once per step, before any reporting.
    ++step_;
    for (const UserLibraryLocation& row : userLibraryLocations()) {
        // Launch agents are read by the launch-item step, plist by plist.
        if (row.category == ArtifactCategory::userLaunchAgent) continue;
        const std::string relPath(row.relPath);
        const std::string folder = host_.homePath(relPath);
        const std::string label = "~/" + relPath;
        report("Looking in " + label, folder);
        const bool isContainers = relPath == "Library/Containers";
        const bool isScripts = relPath == "Library/Application Scripts";

        for (const std::string& entry : list(folder, true)) {
            if (entry == kDSStore) continue;
            const std::string full = text::joinPath(folder, entry);
            const std::string lower = text::lowercased(entry);
            std::optional<Proposal> proposal = ownEntry(row, label, full, lower);
            if (!proposal && isContainers) proposal = containerByMetadata(entry, full);
            if (!proposal && isScripts) proposal = exactGroupScript(full, lower);
            if (proposal) {
                addArtifact(std::move(*proposal));
                continue;
            }
            // Only rows marked depthTwo are descended into, and only into entries that are
            // directories.
            const bool opened = row.depthTwo && PathUtilities::isDirectory(full);
            // A vendor's folder is searched for the application's part before it is offered.
            if (opened && vendor_ && lower == *vendor_) {
                searchSubfolder(label, entry, full, lower);
                continue;
            }
            if (auto wider = widerEntry(row, label, entry, full)) {
                addArtifact(std::move(*wider));
                continue;
            }
            // A directory with no match of its own is still searched for matching entries inside
            // it.
            if (opened) searchSubfolder(label, entry, full, lower);
        }
    }
}

// Walks the direct children of ~/Library. It skips names starting with a dot, standard library
// folders and "com.apple." names, then applies the misencoded-folder handling, the primary
// matcher, the exact product name and the wider forms, in that order.
void PlanWalk::stepLibraryFolder() {
    ++step_;
    const std::string folder = host_.homePath("Library");
    report("Looking in ~/Library", folder);
    for (const std::string& entry : list(folder, false)) {
        if (entry.starts_with(".")) continue;
        const std::string lower = text::lowercased(entry);
        // standardUserLibraryDirs is looked up by the lowercased name.
        if (standardUserLibraryDirs().contains(lower) || lower.starts_with("com.apple.")) continue;
        const std::string full = text::joinPath(folder, entry);
        // A misencoded folder is dealt with entirely inside searchMisencodedFolder. A true result
        // stops the entry from also being matched as itself.
        if (searchMisencodedFolder(entry, lower, full)) continue;
        if (auto reason = matcher_.reasonForLowercased(lower)) {
            addArtifact({.path = full,
                         .category = ArtifactCategory::userData,
                         .locationLabel = "~/Library",
                         .matchedBy = std::move(*reason),
                         .tier = SafetyTier::standard,
                         .linkAware = true});
        } else if (product_ && lower == *product_) {
            addArtifact({.path = full,
                         .category = ArtifactCategory::userData,
                         .locationLabel = "~/Library",
                         .matchedBy = "Product Folder (" + inspection_.bundleID + ")",
                         .tier = SafetyTier::standard,
                         .linkAware = true});
        } else if (auto wider = wider_.match(entry)) {
            addArtifact({.path = full,
                         .category = ArtifactCategory::userData,
                         .locationLabel = "~/Library",
                         .matchedBy = std::move(wider->reason),
                         .tier = SafetyTier::standard,
                         .linkAware = true,
                         .vendorShared = wider->vendorShared});
        }
    }
}

// Searches the per-user cache and temp folders. A folder whose location is not available is
// skipped. Names go to matcher_.reason in their original case. Vendor temp entries are always
// vendorShared and sent to the sharedReview tier.
void PlanWalk::stepPerUserFolders() {
    ++step_;
    const std::pair<std::optional<std::string>, const char*> folders[] = {
        {PathUtilities::darwinUserCacheDir(host_), "/private/var/folders/.../C (User Cache)"},
        {PathUtilities::darwinUserTempDir(host_), "/private/var/folders/.../T (User Temp)"},
    };
    for (const auto& [folder, label] : folders) {
        if (!folder) continue;
        report("Looking in the per-user folders", *folder);
        for (const std::string& entry : list(*folder, true)) {
            if (entry == kDSStore) continue;
            const std::string full = text::joinPath(*folder, entry);
            if (auto reason = matcher_.reason(entry)) {
                addArtifact({.path = full,
                             .category = ArtifactCategory::userData,
                             .locationLabel = label,
                             .matchedBy = std::move(*reason),
                             .tier = SafetyTier::standard,
                             .linkAware = true});
            } else if (vendor_ && matchesVendorTempEntry(entry, *vendor_)) {
                addArtifact({.path = full,
                             .category = ArtifactCategory::groupContainer,
                             .locationLabel = label,
                             .matchedBy = "Vendor Temp/Cache (" + *vendor_ + std::string(kDash) +
                                          "inspect if other vendor apps remain)",
                             .tier = SafetyTier::sharedReview,
                             .linkAware = true,
                             .vendorShared = true});
            }
        }
    }
}

// tokens holds the lowercased app name and the product, each only if it has at least 4 graphemes;
// the set removes duplicates. compact is cleared if it equals a token, has fewer than 5 graphemes
// or is a well-known dotfile. For example, "zoom.us" gives the compact form "zoomus", which is
// kept.
void PlanWalk::stepDotfiles() {
    ++step_;
    std::set<std::string, std::less<>> tokens;
    for (const std::optional<std::string>& token :
         {std::optional<std::string>(text::lowercased(inspection_.appName)), product_})
        if (token && text::graphemeCount(*token) >= 4) tokens.insert(*token);
    // "zoom.us" keeps its settings in "~/.zoomus": the name with its punctuation dropped.
    std::string compact = text::lowercased(inspection_.appName);
    std::erase_if(compact, [](char c) { return c == '.' || c == ' ' || c == '-' || c == '_'; });
    if (tokens.contains(compact) || text::graphemeCount(compact) < 5 ||
        OrphanScanner::isWellKnownDotfile("." + compact))
        compact.clear();

    const std::pair<std::string, const char*> folders[] = {
        {host_.homePath(""), "~ (Dotfile)"},
        {host_.homePath(".config"), "~/.config"},
        {host_.homePath(".cache"), "~/.cache"},
        {host_.homePath(".local/share"), "~/.local/share"},
    };
    // inHome is true only during the first pass, over the home folder. It turns false at the end
    // of each pass, so the leading-dot rules and the compact name apply only to home.
    bool inHome = true;
    for (const auto& [folder, label] : folders) {
        report("Looking for configuration files", folder);
        for (const std::string& entry : list(folder, false)) {
            std::string lower = text::lowercased(entry);
            if (inHome) {
                // A home entry must start with a dot and have at least 5 graphemes counting the
                // dot. The dot is then removed, so ".zoomus" is compared as "zoomus".
                if (!lower.starts_with(".") || text::graphemeCount(lower) < 5) continue;
                // The Trash and the folders of well-known tools are nobody's leftovers.
                if (OrphanScanner::isWellKnownDotfile(lower)) continue;
                lower.erase(0, 1);
            }
            std::string reason;
            bool own = false;
            bool vendorShared = false;
            // A token match is never taken under ~/.local/share. Elsewhere it marks the entry as
            // the application's own, at the standard tier.
            if (tokens.contains(lower) && label != std::string_view("~/.local/share")) {
                reason = "User Config/Dotfile (" + entry + std::string(kDash) +
                         "inspect before removing)";
                own = true;
            } else if (!compact.empty() && lower == compact && inHome) {
                reason = "User Dotfile by Compact Name (" + inspection_.appName + ")";
                own = true;
            } else if (auto key = dotfileKey(lower)) {
                reason = "User Dotfile by Name (" + *key + ")";
                // The entry counts as its own only when it is exactly the key and the key is not
                // the vendor word. Otherwise it is vendorShared and goes to sharedReview.
                // Comparing against an empty vendor_ counts as unequal.
                own = lower == *key && *key != vendor_;
                vendorShared = !own;
            } else {
                continue;
            }
            // The application's whole name or product is its own, unless another
            // installed application's name claims it too (which addArtifact notes).
            addArtifact({.path = text::joinPath(folder, entry),
                         .category = ArtifactCategory::groupContainer,
                         .locationLabel = label,
                         .matchedBy = std::move(reason),
                         .tier = own ? SafetyTier::standard : SafetyTier::sharedReview,
                         .linkAware = true,
                         .vendorShared = vendorShared});
        }
        // Cleared after the home pass, so every later folder is treated as a plain configuration
        // folder.
        inHome = false;
    }
}

// "Application%20Support": a library folder's name written as a URL by a program that
// took a URL's path for a file path. Only the application's own names are taken from it.
bool PlanWalk::searchMisencodedFolder(const std::string& entry, const std::string& lower,
                                      const std::string& full) {
    // A name without "%20" returns false at once, letting stepLibraryFolder apply its usual
    // matchers.
    if (lower.find("%20") == std::string::npos) return false;
    std::string decoded = lower;
    // Each "%20" becomes a space, and the search restarts from the beginning each time. For
    // example, "application%20support" becomes "application support".
    for (std::size_t at = decoded.find("%20"); at != std::string::npos; at = decoded.find("%20"))
        decoded.replace(at, 3, " ");
    // Only a decoded standard library name that is a real directory, not a symlink, is searched.
    // Anything else returns false and is matched normally.
    if (!standardUserLibraryDirs().contains(decoded) || !PathUtilities::isDirectory(full) ||
        PathUtilities::isSymlink(full))
        return false;
    const std::string label = "~/Library/" + entry;
    for (const std::string& sub : list(full, true)) {
        // Only the primary matcher is used inside. The function returns true even when nothing
        // matched, so the folder itself is never proposed.
        auto reason = matcher_.reason(sub);
        if (!reason) continue;
        addArtifact({.path = text::joinPath(full, sub),
                     .category = ArtifactCategory::userData,
                     .locationLabel = label,
                     .matchedBy = "Misencoded Library Folder (" + entry + "): " + *reason,
                     .tier = SafetyTier::standard,
                     .linkAware = true});
    }
    return true;
}

// The application's name or vendor word as a whole word at the start of a dotfile's
// name (".pgadmin", ".cursor-tutor", ".parallels_settings"), never a part of a word.
std::optional<std::string> PlanWalk::dotfileKey(std::string_view lower) const {
    // The vendor word is appended after the name keys, so a name key is tried before it.
    std::vector<std::string> keys = wider_.nameKeys();
    if (vendor_) keys.push_back(*vendor_);
    for (const std::string& key : keys) {
        // Keys containing a space are skipped. The match must start the name and end at its end or
        // at '-' or '_'. For example, "cursor-tutor" yields "cursor", while "cursorial" and
        // "cursor.x" yield nothing.
        if (key.find(' ') != std::string::npos || !lower.starts_with(key)) continue;
        if (lower.size() == key.size() || lower[key.size()] == '-' || lower[key.size()] == '_')
            return key;
    }
    return std::nullopt;
}

}  // namespace tarnwick::ArtifactScanner
