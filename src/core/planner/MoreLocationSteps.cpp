// Places real applications leave files in that the fixed location tables do not
// name: recent-items lists, help indexes, browsers' native messaging hosts and
// more folders of the system's Library. Every name here is matched by the
// application's identifiers or name, never by Apple's folder names.

#include "core/planner/PlanWalk.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::ArtifactScanner {

namespace {

// The name without one of the endings, or nothing.
std::optional<std::string> stemOf(const std::string& lower,
                                  std::initializer_list<std::string_view> endings) {
    for (std::string_view ending : endings)
        if (lower.size() > ending.size() && lower.ends_with(ending))
            return lower.substr(0, lower.size() - ending.size());
    return std::nullopt;
}

}  // namespace

void PlanWalk::stepRecentItems() {
    ++step_;
    // ~/Library/Application Support/com.apple.sharedfilelist/<list>/<identifier>.sfl3, lower-cased.
    const std::string folder =
        host_.homePath("Library/Application Support/com.apple.sharedfilelist");
    report("Looking for recent-items lists", folder);
    for (const std::string& list : this->list(folder, false)) {
        const std::string inner = text::joinPath(folder, list);
        if (!PathUtilities::isDirectory(inner)) continue;
        for (const std::string& entry : this->list(inner, false)) {
            const auto stem = stemOf(text::lowercased(entry), {".sfl3", ".sfl2", ".sfl"});
            if (!stem) continue;
            auto match = wider_.matchIdentifier(*stem);
            if (!match) continue;
            addArtifact(
                {.path = text::joinPath(inner, entry),
                 .category = ArtifactCategory::userData,
                 .locationLabel = "~/Library/Application Support/com.apple.sharedfilelist/" + list,
                 .matchedBy = "Recent Items List (" + match->reason + ")",
                 .tier = SafetyTier::standard,
                 .vendorShared = match->vendorShared});
        }
    }
}

void PlanWalk::stepHelpIndexes() {
    ++step_;
    const std::string helpd = host_.homePath("Library/Caches/com.apple.helpd");
    report("Looking for help indexes", helpd);
    std::vector<std::string> folders{text::joinPath(helpd, "Generated")};
    const std::string other = text::joinPath(helpd, "SDMHelpData/Other");
    for (const std::string& language : list(other, false))
        folders.push_back(text::joinPath(text::joinPath(other, language), "HelpSDMIndexFile"));

    for (const std::string& folder : folders) {
        for (const std::string& entry : list(folder, false)) {
            const std::string lower = text::lowercased(entry);
            std::optional<std::string> reason;
            if (auto match = wider_.matchIdentifier(lower); match && !match->vendorShared)
                reason = "Help Index (" + match->reason + ")";
            for (const std::string& key : wider_.nameKeys())
                if (!reason && (lower == key || lower == key + " help"))
                    reason = "Help Index (" + inspection_.appName + ")";
            if (!reason) continue;
            addArtifact({.path = text::joinPath(folder, entry),
                         .category = ArtifactCategory::userData,
                         .locationLabel = macLabel(folder),
                         .matchedBy = std::move(*reason),
                         .tier = SafetyTier::standard,
                         .linkAware = true});
        }
    }
}

void PlanWalk::stepCloudContainers() {
    ++step_;
    // The sync service's state of each iCloud container ("iCloud.com.acme.app" and its
    // ".plist"). The documents themselves live in iCloud Drive and are never proposed.
    const std::string folder =
        host_.homePath("Library/Application Support/CloudDocs/session/containers");
    report("Looking for iCloud container states", folder);
    for (const std::string& entry : list(folder, false)) {
        const std::string lower = text::lowercased(entry);
        if (!lower.starts_with("icloud.")) continue;
        std::string identifier = lower.substr(7);
        if (identifier.ends_with(".plist")) identifier.resize(identifier.size() - 6);
        auto match = wider_.matchIdentifier(identifier);
        const std::string& domain = wider_.vendorDomain();
        if (!match && !domain.empty() && identifier.starts_with(domain + "."))
            match = WiderMatch{"Vendor Identifier (" + domain + ")", true};
        if (!match) continue;
        // Left for the user to choose: the state belongs to the system's sync service,
        // which rebuilds it from iCloud.
        addArtifact({.path = text::joinPath(folder, entry),
                     .category = ArtifactCategory::userData,
                     .locationLabel = "~/Library/Application Support/CloudDocs/session/containers",
                     .matchedBy = "iCloud Container State (" + match->reason + ")",
                     .tier = SafetyTier::sharedReview,
                     .linkAware = true});
    }
}

void PlanWalk::stepNativeMessagingHosts() {
    ++step_;
    // Browsers keep them one or two levels below Application Support ("Mozilla/…",
    // "Google/Chrome/…", "Arc/User Data/…"); step 1 noted them while it listed that folder.
    const std::string support = host_.homePath("Library/Application Support");
    report("Looking for browser native messaging hosts", support);
    const std::vector<std::string>& hostFolders = messagingHostFolders_;
    for (const std::string& folder : hostFolders) {
        for (const std::string& entry : list(folder, false)) {
            const auto stem = stemOf(text::lowercased(entry), {".json"});
            if (!stem) continue;
            auto match = wider_.matchIdentifier(*stem);
            if (!match || match->vendorShared) continue;
            addArtifact({.path = text::joinPath(folder, entry),
                         .category = ArtifactCategory::userData,
                         .locationLabel = macLabel(folder),
                         .matchedBy = "Browser Native Messaging Host (" + match->reason + ")",
                         .tier = SafetyTier::standard,
                         .linkAware = true});
        }
    }
}

void PlanWalk::stepMoreSystemFolders() {
    ++step_;
    for (const char* macPath :
         {"/Library/Logs", "/Library/Internet Plug-Ins", "/Library/ScriptingAdditions",
          "/Library/Audio/Plug-Ins/HAL", "/Library/Audio/Plug-Ins/Components",
          "/private/etc/paths.d", "/private/etc/manpaths.d"}) {
        const std::string folder = host_.path(macPath);
        report(std::string("Looking in ") + macPath, folder);
        for (const std::string& entry : list(folder, false)) {
            if (entry == ".DS_Store") continue;
            std::optional<WiderMatch> match;
            if (auto reason = matcher_.reason(entry))
                match = WiderMatch{std::move(*reason)};
            else
                match = wider_.match(entry);
            if (!match) continue;
            addArtifact({.path = text::joinPath(folder, entry),
                         .category = ArtifactCategory::systemLibrary,
                         .locationLabel = macPath,
                         .matchedBy = std::move(match->reason),
                         .tier = SafetyTier::manualSystem,
                         .vendorShared = match->vendorShared,
                         .adminRemovable = true});
        }
    }
}

}  // namespace tarnwick::ArtifactScanner
