// Steps over the user's own folders: the library locations, ~/Library itself,
// the per-user cache and temporary folders and the dotfiles.

#include "core/planner/PlanWalk.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::ArtifactScanner {

namespace {
constexpr std::string_view kDSStore = ".DS_Store";
constexpr std::string_view kDash = " \u2014 ";
}  // namespace

void PlanWalk::stepUserLibraryLocations() {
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

            if (auto reason = matcher_.reasonForLowercased(lower)) {
                addArtifact({.path = full, .category = row.category, .locationLabel = label,
                             .matchedBy = std::move(*reason), .tier = SafetyTier::standard,
                             .linkAware = true});
                continue;
            }
            if (isContainers && isUUIDText(entry) && PathUtilities::isDirectory(full)) {
                if (auto identifier = containerMetadataIdentifier(full)) {
                    if (auto reason = identifierMatcher_.reason(*identifier)) {
                        addArtifact({.path = full, .category = ArtifactCategory::container,
                                     .locationLabel = "~/Library/Containers",
                                     .matchedBy = "Container Metadata (" + *reason + ")",
                                     .tier = SafetyTier::standard});
                        continue;
                    }
                }
            }
            if (isScripts && !isProtectedName(lower) && exactGroups_.contains(lower)) {
                addArtifact({.path = full, .category = ArtifactCategory::groupContainer,
                             .locationLabel = "~/Library/Application Scripts",
                             .matchedBy = "Exact Entitlement App Group (Shared)",
                             .tier = SafetyTier::sharedReview, .linkAware = true});
                continue;
            }
            if (!row.depthTwo || !PathUtilities::isDirectory(full)) continue;

            const bool vendorFolder = vendor_ && lower == *vendor_;
            const bool crashFolder = lower == "crashreporter";
            const bool diagnosticsFolder = lower == "diagnosticreports";
            const std::string subLabel = label + "/" + entry;
            for (const std::string& sub : list(full, true)) {
                if (sub == kDSStore) continue;
                const std::string subLower = text::lowercased(sub);
                std::optional<std::string> reason = matcher_.reasonForLowercased(subLower);
                if (!reason && vendorFolder && product_ &&
                    (subLower == *product_ || subLower.starts_with(*product_ + ".")))
                    reason = "Vendor/Product (" + inspection_.bundleID + ")";
                if (!reason && diagnosticsFolder &&
                    isDiagnosticReportMatch(sub, inspection_.appName, product_))
                    reason = "DiagnosticReport (" + inspection_.appName + ")";
                if (!reason && crashFolder && isCrashReporterMatch(sub, inspection_.appName))
                    reason = "CrashReporter (" + inspection_.appName + ")";
                if (!reason) continue;
                addArtifact({.path = text::joinPath(full, sub), .category = ArtifactCategory::userData,
                             .locationLabel = subLabel, .matchedBy = std::move(*reason),
                             .tier = SafetyTier::standard, .linkAware = true});
            }
            if (vendorFolder)
                addArtifact({.path = full, .category = ArtifactCategory::groupContainer,
                             .locationLabel = label,
                             .matchedBy = "Vendor Folder (" + entry + std::string(kDash) +
                                          "inspect before removing if other " + entry +
                                          " apps remain)",
                             .tier = SafetyTier::sharedReview});
        }
    }
}

void PlanWalk::stepLibraryFolder() {
    ++step_;
    const std::string folder = host_.homePath("Library");
    report("Looking in ~/Library", folder);
    for (const std::string& entry : list(folder, false)) {
        if (entry.starts_with(".")) continue;
        const std::string lower = text::lowercased(entry);
        if (standardUserLibraryDirs().contains(lower) || lower.starts_with("com.apple.")) continue;
        const std::string full = text::joinPath(folder, entry);
        if (auto reason = matcher_.reasonForLowercased(lower)) {
            addArtifact({.path = full, .category = ArtifactCategory::userData,
                         .locationLabel = "~/Library", .matchedBy = std::move(*reason),
                         .tier = SafetyTier::standard, .linkAware = true});
        } else if (product_ && lower == *product_) {
            addArtifact({.path = full, .category = ArtifactCategory::userData,
                         .locationLabel = "~/Library",
                         .matchedBy = "Product Folder (" + inspection_.bundleID + ")",
                         .tier = SafetyTier::standard, .linkAware = true});
        }
    }
}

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
                addArtifact({.path = full, .category = ArtifactCategory::userData,
                             .locationLabel = label, .matchedBy = std::move(*reason),
                             .tier = SafetyTier::standard, .linkAware = true});
            } else if (vendor_ && matchesVendorTempEntry(entry, *vendor_)) {
                addArtifact({.path = full, .category = ArtifactCategory::groupContainer,
                             .locationLabel = label,
                             .matchedBy = "Vendor Temp/Cache (" + *vendor_ + std::string(kDash) +
                                          "inspect if other vendor apps remain)",
                             .tier = SafetyTier::sharedReview, .linkAware = true});
            }
        }
    }
}

void PlanWalk::stepDotfiles() {
    ++step_;
    std::set<std::string, std::less<>> tokens;
    for (const std::optional<std::string>& token :
         {std::optional<std::string>(text::lowercased(inspection_.appName)), product_})
        if (token && text::graphemeCount(*token) >= 4) tokens.insert(*token);
    if (tokens.empty()) return;

    const std::pair<std::string, const char*> folders[] = {
        {host_.homePath(""), "~ (Dotfile)"},
        {host_.homePath(".config"), "~/.config"},
        {host_.homePath(".cache"), "~/.cache"},
    };
    bool inHome = true;
    for (const auto& [folder, label] : folders) {
        report("Looking for configuration files", folder);
        for (const std::string& entry : list(folder, false)) {
            std::string lower = text::lowercased(entry);
            if (inHome) {
                if (!lower.starts_with(".") || text::graphemeCount(lower) < 5) continue;
                lower.erase(0, 1);
            }
            if (!tokens.contains(lower)) continue;
            addArtifact({.path = text::joinPath(folder, entry),
                         .category = ArtifactCategory::groupContainer, .locationLabel = label,
                         .matchedBy = "User Config/Dotfile (" + entry + std::string(kDash) +
                                      "inspect before removing)",
                         .tier = SafetyTier::sharedReview, .linkAware = true});
        }
        inHome = false;
    }
}

}  // namespace tarnwick::ArtifactScanner
