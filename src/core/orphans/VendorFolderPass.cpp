// The vendor-folder pass: a vendor's, product's or gone application's folder in the
// Library folders where applications keep their data, and the logs named by its words.
#include <algorithm>
#include <map>
#include <optional>

#include "core/orphans/InstalledEcosystem.h"
#include "core/orphans/ScanContext.h"
#include "core/orphans/SeedPassSupport.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"
#include "core/text/UnicodeWords.h"

namespace tarnwick::OrphanScanner::detail {

namespace {

struct VendorFolderRow {
    std::string path;
    std::string label;
    bool system = false;
    bool userLogs = false;
    bool uninstallerLogs = false;
    bool userPreferences = false;
};

// Whether an entry is a folder, asked of the disk once and only when a rule needs to know:
// most names match no rule.
class LazyIsFolder {
  public:
    explicit LazyIsFolder(const std::string& path) : path_(path) {}
    bool operator()() const {
        if (!known_) known_ = PathUtilities::isDirectory(path_);
        return *known_;
    }

  private:
    const std::string& path_;
    mutable std::optional<bool> known_;
};

// The rules of the vendor-folder pass, each giving a reason or none.
std::optional<std::string> byVendorOrAppName(const VendorSeed& seed, const std::string& name,
                                             const std::string& ln) {
    if (ln == seed.vendorToken) return "Uninstalled vendor folder (" + ln + ")";
    if (seed.productTokens.contains(ln)) return "Uninstalled product folder (" + ln + ")";
    if (auto app = appNameOf(seed, ln))
        return "Uninstalled app's folder by its registered name (" + *app + ")";
    if (auto word = seedWordPrefixOf(seed, name, ln))
        return "Uninstalled vendor or app name prefix (" + *word + ")";
    return std::nullopt;
}

std::optional<std::string> bySubsystemLogs(const ScanContext& context, const VendorSeed& seed,
                                           const std::string& name, const std::string& ln,
                                           const std::string& path, const LazyIsFolder& isDir) {
    const auto& folders = subsystemFolders(context, seed.vendorDomain);
    if (folders.contains(ln) && isDir()) return "Uninstalled vendor subsystem logs (" + name + ")";
    if ((!ln.ends_with(".log") && !ln.ends_with(".txt")) || isDir()) return std::nullopt;
    std::set<std::string> components = seed.groupComponentTokens;
    components.insert(folders.begin(), folders.end());
    for (const std::string& c : components) {
        if (ln.find(c + "log") == std::string::npos) continue;
        if (fileHeaderReferencesVendor(path, seed, c))
            return "Uninstalled vendor subsystem log (" + text::uppercased(c) + ")";
        break;
    }
    return std::nullopt;
}

// "kritarc", "kritadisplayrc": the settings files Qt and KDE applications keep.
std::optional<std::string> bySettingsFile(const VendorSeed& seed, const std::string& ln,
                                          const LazyIsFolder& isDir) {
    if (!ln.ends_with("rc") || ln.find('.') != std::string::npos || isDir()) return std::nullopt;
    for (const std::string& word : seed.tokensAndNames())
        if (characterCount(word) >= 4 && ln.starts_with(word) &&
            std::all_of(ln.begin() + static_cast<std::ptrdiff_t>(word.size()), ln.end(),
                        [](char c) { return c >= 'a' && c <= 'z'; }))
            return "Uninstalled app's settings file (" + word + ")";
    return std::nullopt;
}

// "zoominstall.log": an installer's or updater's log named by the vendor's word.
std::optional<std::string> byInstallerLog(const VendorSeed& seed, const std::string& ln,
                                          const LazyIsFolder& isDir) {
    if ((!ln.ends_with(".log") && !ln.ends_with(".txt")) || isDir()) return std::nullopt;
    const std::string stem = ln.substr(0, ln.size() - 4);
    for (const std::string& word : seed.tokensAndNames()) {
        if (characterCount(word) < 4 || !stem.starts_with(word)) continue;
        const std::string rest = stem.substr(word.size());
        for (std::string_view what : {"install", "installer", "update", "updater", "uninstall"})
            if (rest == what) return "Uninstalled vendor's installer log (" + word + ")";
    }
    return std::nullopt;
}

std::optional<std::string> byUninstallerLog(const VendorSeed& seed, const std::string& ln,
                                            const std::string& path, const LazyIsFolder& isDir) {
    if (!ln.starts_with("uninst-") || !ln.ends_with(".log") || isDir()) return std::nullopt;
    if (!fileHeaderReferencesVendor(path, seed, std::nullopt)) return std::nullopt;
    return "Vendor uninstaller log (" + seed.vendorToken + ")";
}

std::optional<std::string> vendorFolderReason(const ScanContext& context,
                                              const VendorFolderRow& row, const VendorSeed& seed,
                                              const std::string& name, const std::string& ln,
                                              const std::string& path, const LazyIsFolder& isDir) {
    if (auto reason = byVendorOrAppName(seed, name, ln)) return reason;
    if (row.userLogs)
        if (auto reason = bySubsystemLogs(context, seed, name, ln, path, isDir)) return reason;
    if (row.userLogs)
        if (auto reason = byInstallerLog(seed, ln, isDir)) return reason;
    if (row.userPreferences) return bySettingsFile(seed, ln, isDir);
    if (row.uninstallerLogs) return byUninstallerLog(seed, ln, path, isDir);
    return std::nullopt;
}

}  // namespace

// On a Mac's case-insensitive disk "~/Library/Logs/SYNC" and ".../sync" name the
// same folder; a simulated Mac's disk is case-sensitive, so the folder is looked
// up ignoring case.
void findLogSubsystemFolders(ScanContext& context, const std::vector<VendorSeed>& seeds) {
    const std::string logs = context.host.homePath("Library/Logs");
    // The names by their lower-case form, each form's names in their order; only a name
    // some seed asks for is looked at on the disk.
    std::map<std::string, std::vector<std::string>> byLowerName;
    for (const std::string& name : PathUtilities::listDirectory(logs).entries)
        byLowerName[text::lowercased(name)].push_back(name);
    for (auto& [_, names] : byLowerName) std::sort(names.begin(), names.end());

    for (const VendorSeed& seed : seeds) {
        const auto tokens = seed.tokens();
        for (const std::string& component : seed.groupComponentTokens) {
            for (const std::string& candidate : {text::uppercased(component), component}) {
                const auto named = byLowerName.find(text::lowercased(candidate));
                if (named == byLowerName.end()) continue;
                for (const std::string& folder : named->second) {
                    const std::string path = text::joinPath(logs, folder);
                    if (!PathUtilities::isDirectory(path)) continue;
                    const auto inner = PathUtilities::listDirectory(path);
                    const bool mentionsVendor =
                        std::any_of(inner.entries.begin(), inner.entries.end(), [&](const auto& e) {
                            const std::string lower = text::lowercased(e);
                            return std::any_of(tokens.begin(), tokens.end(), [&](const auto& t) {
                                return lower.find(t) != std::string::npos;
                            });
                        });
                    if (!mentionsVendor) continue;
                    context.logSubsystemFolders[seed.vendorDomain].insert(candidate);
                    break;
                }
            }
        }
    }
}

void scanVendorFolders(ScanContext& context, const std::vector<VendorSeed>& seeds) {
    const Host& host = context.host;
    const std::vector<VendorFolderRow> rows = {
        {host.homePath("Library/Application Support"), "~/Library/Application Support"},
        {host.homePath("Library/Preferences"), "~/Library/Preferences", false, false, false, true},
        {host.homePath("Library/Caches"), "~/Library/Caches"},
        {host.homePath("Library/Logs"), "~/Library/Logs", false, true},
        {host.path("/Library/Application Support"), "/Library/Application Support", true, false,
         true},
        {host.path("/Library/Caches"), "/Library/Caches", true},
        {host.path("/Library/Logs"), "/Library/Logs", true},
        // Also where real applications were seen to keep their folders: sandbox containers
        // named by the app, the system's preferences, Electron updaters' caches, and an
        // Application Support spelled as a URL.
        {host.homePath("Library/Containers"), "~/Library/Containers"},
        {host.path("/Library/Preferences"), "/Library/Preferences", true},
        {host.homePath("Library/Application Support/Caches"),
         "~/Library/Application Support/Caches"},
        {host.homePath("Library/Application%20Support"), "~/Library/Application%20Support"},
    };
    std::vector<std::string> folders;
    for (const VendorFolderRow& row : rows) folders.push_back(row.path);
    const auto slices = context.listInSlices(folders);
    const SeedsByFirstByte byFirstByte(seeds);
    // One check for every claimed folder; a file, or a folder in the system's Library, gets none.
    const std::optional<PathUtilities::NameCheck> holdingInstalledData =
        installedDataCheck(context);
    const std::optional<PathUtilities::NameCheck> noCheck;
    context.inOrderSideBySide(slices.size(), [&](std::size_t s) {
        const VendorFolderRow& row = rows[slices[s].folder];
        // Only the logs' rules accept a name without a seed's word at its start.
        const bool byWordsOnly = !row.userLogs && !row.uninstallerLogs;
        for (const std::string& name : slices[s].entries) {
            if (name.starts_with(".")) continue;
            const std::string ln = text::lowercased(name);
            if (protectedFolderNames.contains(ln) || ln.starts_with("com.apple.")) continue;
            const std::string path = text::joinPath(row.path, name);
            const LazyIsFolder isDir(path);
            if (isNeverSeedName(context, ln)) {
                // An installed vendor's folder may still hold a gone application's part.
                if (!row.system && isDir())
                    scanInsideInstalledVendorFolder(context, seeds, path, row.label + "/" + name);
                continue;
            }
            // A folder a seed claims may hold an installed application's data
            // ("Mozilla/NativeMessagingHosts/com.acme.app.json"): the walk that measures it
            // looks at the names, and the item goes if one is such (a file's walk sees none).
            const auto& goneIfHolding = row.system ? noCheck : holdingInstalledData;
            const SeedRule rule = [&](const VendorSeed& seed) {
                return vendorFolderReason(context, row, seed, name, ln, path, isDir);
            };
            if (byWordsOnly)
                matchFirstSeed(context, byFirstByte.candidatesFor(ln), row.path, name, row.label,
                               row.system, rule, goneIfHolding);
            else
                matchFirstSeed(context, seeds, row.path, name, row.label, row.system, rule,
                               goneIfHolding);
        }
    });
}

}  // namespace tarnwick::OrphanScanner::detail
