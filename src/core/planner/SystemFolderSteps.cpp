// Steps over launch items, group containers, the system's Library, shared vendor
// folders, command-line links and the bundle itself.

#include <unistd.h>

#include "core/gate/Policy.h"
#include "core/planner/PlanWalk.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::ArtifactScanner {

namespace {
constexpr std::string_view kDSStore = ".DS_Store";
constexpr std::string_view kDash = " \u2014 ";

bool containsText(std::string_view text, const std::optional<std::string>& needle) {
    return needle && text.find(*needle) != std::string_view::npos;
}

// Where the first characters of `entry` that lower-case to `token` end, in bytes.
std::optional<std::size_t> endOfLeadingToken(std::string_view entry, std::string_view token) {
    if (text::lowercased(entry.substr(0, std::min(token.size(), entry.size()))) == token)
        return token.size();
    // Letters whose lower-case form has another length ("\u0130", "\u212a").
    for (std::size_t k = 1; k <= entry.size(); ++k)
        if (text::lowercased(entry.substr(0, k)) == token) return k;
    return std::nullopt;
}
}  // namespace

// A plain launch plist named by the application's identifier that runs nothing
// but the application's own: nothing named, the bundle, or a program named by
// the identifier too (its privileged helper).
bool PlanWalk::ownJob(const std::string& path, const std::string& entry,
                      const LaunchPlistInfo& info) const {
    if (!namedByOwnIdentifier(entry) || !PathUtilities::isRegularFile(path)) return false;
    return !info.program || pointsIntoApp(info.program) ||
           namedByOwnIdentifier(text::lastPathComponent(*info.program));
}

void PlanWalk::stepLaunchItems() {
    ++step_;
    struct Folder {
        std::string path;
        bool user;
    };
    const Folder folders[] = {
        {host_.homePath("Library/LaunchAgents"), true},
        {host_.path("/Library/LaunchAgents"), false},
        {host_.path("/Library/LaunchDaemons"), false},
    };
    const std::string appName = text::lastPathComponent(appPath_);
    for (const Folder& folder : folders) {
        report("Reading launch items", folder.path);
        for (const std::string& entry : list(folder.path, true)) {
            const std::string full = text::joinPath(folder.path, entry);
            if (!entry.ends_with(".plist")) {
                // Not a job launchd reads, but the application's own folder or file:
                // offered like a plist matched by its name.
                if (entry == kDSStore) continue;
                auto reason = matcher_.reason(entry);
                if (!reason) continue;
                addArtifact({.path = full,
                             .category = folder.user ? ArtifactCategory::userData
                                                     : ArtifactCategory::systemLibrary,
                             .locationLabel = macLabel(folder.path),
                             .matchedBy = "Launch Folder Entry (" + *reason + ")",
                             .tier = !folder.user                  ? SafetyTier::manualSystem
                                     : namedByOwnIdentifier(entry) ? SafetyTier::standard
                                                                   : SafetyTier::sharedReview});
                continue;
            }
            LaunchPlistInfo info = inspectLaunchPlist(host_, full);
            const bool intoApp = pointsIntoApp(info.program);
            std::optional<std::string> nameReason = matcher_.reason(entry);
            std::optional<std::string> labelReason =
                info.label ? matcher_.reason(*info.label) : std::nullopt;
            if (!intoApp && !nameReason && !labelReason) continue;
            std::string reason = intoApp       ? "Executable inside " + appName
                                 : labelReason ? std::move(*labelReason)
                                               : std::move(*nameReason);
            if (folder.user) {
                const bool own = intoApp || (ownJob(full, entry, info) &&
                                             (!info.label || namedByOwnIdentifier(*info.label)));
                addArtifact({.path = full,
                             .category = ArtifactCategory::userLaunchAgent,
                             .locationLabel = "~/Library/LaunchAgents",
                             .matchedBy = std::move(reason),
                             .tier = own ? SafetyTier::standard : SafetyTier::sharedReview,
                             .launchAgentLabel = std::move(info.label),
                             .launchAgentProgram = std::move(info.program),
                             .ownedOutright = intoApp});
                continue;
            }
            const std::string label = macLabel(folder.path);
            if (intoApp)
                blockers.emplace_back(
                    BlockerKind::systemLaunchItem, "System launch item points into app: " + entry,
                    "Program '" + info.program.value_or("?") + "' in " + label +
                        std::string(kDash) + "follow vendor uninstall instructions.",
                    full);
            // Its own job, whose label the uninstall may boot out before the plist
            // moves; one that runs the bundle itself is a blocker, left to the vendor.
            const bool removable =
                !intoApp && ownJob(full, entry, info) && info.label &&
                gate::launchLabelRefusal(*info.label, inspection_.bundleID).empty();
            addArtifact({.path = full,
                         .category = ArtifactCategory::systemLaunchItem,
                         .locationLabel = label,
                         .matchedBy = std::move(reason),
                         .tier = SafetyTier::manualSystem,
                         .launchAgentLabel = std::move(info.label),
                         .launchAgentProgram = std::move(info.program),
                         .ownedOutright = intoApp,
                         .adminRemovable = removable});
        }
    }
}

void PlanWalk::stepGroupContainers() {
    ++step_;
    const std::string folder = host_.homePath("Library/Group Containers");
    report("Looking in ~/Library/Group Containers", folder);
    const std::string team = inspection_.teamID ? text::lowercased(*inspection_.teamID) : "";
    const std::string name = text::lowercased(inspection_.appName);
    for (const std::string& entry : list(folder, true)) {
        if (entry == kDSStore) continue;
        const std::string lower = text::lowercased(entry);
        if (isProtectedName(lower)) continue;
        std::optional<std::string> reason;
        if (exactGroups_.contains(lower)) {
            reason = "Exact Entitlement App Group (Shared)";
        } else if (auto lead = matcher_.reasonForLowercased(lower)) {
            reason = "Group Lead: " + *lead + " (Shared)";
        } else if (!team.empty() && lower.starts_with(team + ".") &&
                   (lower.find(name) != std::string::npos || containsText(lower, product_) ||
                    containsText(lower, vendor_))) {
            reason = "Team ID Group Lead (" + *inspection_.teamID + ") (Shared)";
        }
        if (!reason) {
            auto wider = wider_.match(entry);
            if (!wider) continue;
            reason = std::move(wider->reason);
        }
        // A group container is shared by its vendor's applications: selected when this
        // is the vendor's last.
        addArtifact({.path = text::joinPath(folder, entry),
                     .category = ArtifactCategory::groupContainer,
                     .locationLabel = "~/Library/Group Containers",
                     .matchedBy = std::move(*reason),
                     .tier = SafetyTier::sharedReview,
                     .vendorShared = true});
    }
}

void PlanWalk::stepSystemLibrary() {
    ++step_;
    for (const SystemLibraryLocation& row : systemLibraryLocations()) {
        const std::string folder = host_.path(row.path);
        report("Looking in " + std::string(row.path), folder);
        const bool diagnostics = row.path == "/Library/Logs/DiagnosticReports";
        const bool support = row.path == "/Library/Application Support";
        for (const std::string& entry : list(folder, true)) {
            if (entry == kDSStore) continue;
            std::optional<std::string> reason = matcher_.reason(entry);
            if (!reason && diagnostics &&
                isDiagnosticReportMatch(entry, inspection_.appName, product_))
                reason = "System DiagnosticReport (" + inspection_.appName + ")";
            bool vendorShared = false;
            if (!reason && support && vendor_ && text::lowercased(entry) == *vendor_) {
                reason = "System Vendor Folder (" + entry + ")";
                vendorShared = true;
            }
            if (!reason) {
                auto wider = wider_.match(entry);
                if (!wider) continue;
                reason = std::move(wider->reason);
                vendorShared = wider->vendorShared;
            }
            addArtifact({.path = text::joinPath(folder, entry),
                         .category = ArtifactCategory::systemLibrary,
                         .locationLabel = std::string(row.label),
                         .matchedBy = std::move(*reason),
                         .tier = SafetyTier::manualSystem,
                         .vendorShared = vendorShared,
                         .adminRemovable = row.adminRemovable});
        }
    }
    stepSystemLibraryFolders();
}

// Folders of their own directly in /Library (a vendor's updater in "/Library/Google"):
// by the identifier, the name or the vendor, never the system's own folders.
void PlanWalk::stepSystemLibraryFolders() {
    const std::string library = host_.path("/Library");
    report("Looking in /Library", library);
    for (const std::string& entry : list(library, false)) {
        const std::string lower = text::lowercased(entry);
        if (entry.starts_with(".") || lower.starts_with("com.apple.") ||
            OrphanScanner::standardSystemLibraryDirs.contains(lower))
            continue;
        std::optional<std::string> reason = matcher_.reason(entry);
        const bool vendorShared = !reason && vendor_ && lower == *vendor_;
        if (vendorShared) reason = "System Vendor Folder (" + entry + ")";
        if (!reason) continue;
        addArtifact({.path = text::joinPath(library, entry),
                     .category = ArtifactCategory::systemLibrary,
                     .locationLabel = "/Library",
                     .matchedBy = std::move(*reason),
                     .tier = SafetyTier::manualSystem,
                     .vendorShared = vendorShared,
                     .adminRemovable = true});
    }
}

void PlanWalk::stepSharedVendorFolders() {
    ++step_;
    std::vector<std::string> tokens;
    for (const std::optional<std::string>& token : {vendor_, product_})
        if (token && text::graphemeCount(*token) >= 4 && *token != "microsoft" &&
            std::find(tokens.begin(), tokens.end(), *token) == tokens.end())
            tokens.push_back(*token);
    if (tokens.empty()) return;

    for (const char* startup :
         {"/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Word",
          "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Excel",
          "/Library/Application Support/Microsoft/Office365/User "
          "Content.localized/Startup/Powerpoint"}) {
        const std::string folder = host_.path(startup);
        report("Looking for Office add-ins", folder);
        for (const std::string& entry : list(folder, false)) {
            if (entry.starts_with(".")) continue;
            const std::string lower = text::lowercased(entry);
            if (lower.find("microsoft") != std::string::npos) continue;
            for (const std::string& token : tokens) {
                if (lower.find(token) == std::string::npos) continue;
                addArtifact({.path = text::joinPath(folder, entry),
                             .category = ArtifactCategory::systemLibrary,
                             .locationLabel = startup,
                             .matchedBy = "Office Startup Add-in (" + token + ")",
                             .tier = SafetyTier::manualSystem,
                             .vendorShared = true});
                break;
            }
        }
    }

    const std::string shared = host_.path("/Users/Shared");
    report("Looking in /Users/Shared", shared);
    for (const std::string& entry : list(shared, false)) {
        if (entry.starts_with(".") || entry == "Relocated Items" || entry == "SC Info") continue;
        const std::string lower = text::lowercased(entry);
        for (const std::string& token : tokens) {
            if (!lower.starts_with(token)) continue;
            const auto end = endOfLeadingToken(entry, token);
            if (!end) continue;
            const std::string_view rest = std::string_view(entry).substr(*end);
            const bool boundary = rest.empty() || rest[0] == '-' || rest[0] == '_' ||
                                  rest[0] == '.' || rest[0] == ' ' ||
                                  text::startsWithUppercase(rest);
            if (!boundary) continue;
            addArtifact({.path = text::joinPath(shared, entry),
                         .category = ArtifactCategory::groupContainer,
                         .locationLabel = "/Users/Shared",
                         .matchedBy = "Shared Vendor Folder (" + token + std::string(kDash) +
                                      "inspect before removing)",
                         .tier = SafetyTier::sharedReview,
                         .vendorShared = true});
            break;
        }
    }
}

void PlanWalk::stepCommandLineLinks() {
    ++step_;
    const std::string folders[] = {host_.homePath("bin"), host_.homePath(".local/bin"),
                                   host_.path("/usr/local/bin"), host_.path("/opt/homebrew/bin"),
                                   host_.path("/opt/local/bin")};
    for (const std::string& folder : folders) {
        report("Looking for command-line links", folder);
        for (const std::string& entry : list(folder, false)) {
            const std::string full = text::joinPath(folder, entry);
            if (!PathUtilities::isSymlink(full)) continue;
            const std::string resolved = PathUtilities::resolvedPath(host_, full);
            if (!liesInBundle(resolved)) continue;
            const bool writable = ::access(folder.c_str(), W_OK) == 0;
            addArtifact({.path = full,
                         .category = ArtifactCategory::cliSymlink,
                         .locationLabel = macLabel(folder),
                         .matchedBy = "Symlink -> " + resolved,
                         .tier = writable ? SafetyTier::standard : SafetyTier::manualSystem,
                         .size = SizeRule::zero,
                         .symlinkTarget = resolved,
                         .ownedOutright = true});
        }
    }
}

void PlanWalk::stepAppBundle() {
    ++step_;
    report("Adding the application", appPath_);
    addArtifact({.path = appPath_,
                 .category = ArtifactCategory::appBundle,
                 .locationLabel = macLabel(text::deletingLastPathComponent(appPath_)),
                 .matchedBy = "Target Application (" + inspection_.bundleID + ")",
                 .tier = SafetyTier::standard,
                 .size = SizeRule::bundle,
                 .ownedOutright = true});
}

}  // namespace tarnwick::ArtifactScanner
