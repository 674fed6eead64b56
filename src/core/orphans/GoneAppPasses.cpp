// Places only a gone application's names and team reach: containers named by its team,
// help indexes Apple's help viewer keeps per application, and the native messaging
// hosts it left in browsers' folders.

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>

#include "core/orphans/GoneAppRules.h"
#include "core/orphans/InstalledEcosystem.h"
#include "core/orphans/SeedPassSupport.h"
#include "core/system/BoundedParallel.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::OrphanScanner::detail {

namespace {

// The seed whose vendor word or gone application's name the name starts with at a word
// boundary; a product's word may be a common one ("office", "notes").
std::optional<std::string> seedByNamePrefix(const ScanContext& context, const std::string& name) {
    for (const auto& [key, seed] : context.seeds) {
        if (!seed.vendorToken.empty() && matchesTokenPrefix(name, seed.vendorToken)) return key;
        for (const std::string& app : seed.appNames)
            if (matchesTokenPrefix(name, app)) return key;
    }
    return std::nullopt;
}

// The name starts with an installed application's name or vendor word at a word boundary.
bool startsWithInstalledWord(const ScanContext& context, const std::string& name) {
    const std::string lower = text::lowercased(name);
    for (std::size_t n = 4; n <= lower.size() && n <= 64; ++n) {
        const std::string head = lower.substr(0, n);
        if (context.eco.ownerWords.contains(head) && matchesTokenPrefix(name, head)) return true;
    }
    return false;
}

// The path or a folder above it, below `base`, is reported already.
bool liesInReported(const ScanContext& context, std::string path, const std::string& base) {
    while (path.size() > base.size() && path.starts_with(base)) {
        if (context.matchedFilePaths.contains(PathUtilities::standardizedPath(context.host, path)))
            return true;
        path = text::deletingLastPathComponent(path);
    }
    return false;
}

struct TeamEntry {
    std::string folder;
    std::string label;
    std::string name;
    std::string team;
    std::string rest;  // after the team and an app group's "group."
};

// "TEAM.com.acme", "TEAM.AcmeClient", "TEAM.group.com.acme": an application's team names its
// app groups and scripts folders. A team one of whose folders names a gone application is
// gone with it, unless another of its folders names something installed.
void scanTeamContainers(ScanContext& context) {
    std::vector<TeamEntry> entries;
    for (const char* relative :
         {"Library/Application Scripts", "Library/Group Containers", "Library/Containers"}) {
        const std::string folder = context.host.homePath(relative);
        for (const std::string& name : context.list(folder).entries) {
            const auto dot = name.find('.');
            if (dot == std::string::npos || !isAppleTeamID(name.substr(0, dot))) continue;
            std::string rest = name.substr(dot + 1);
            if (text::lowercased(rest).starts_with("group.")) rest.erase(0, 6);
            if (rest.empty()) continue;
            entries.push_back(
                {folder, "~/" + std::string(relative), name, name.substr(0, dot), rest});
        }
    }
    std::set<std::string> installedTeams;
    std::map<std::string, std::string> goneTeams;  // team, seed key
    std::vector<char> installed(entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TeamEntry& entry = entries[i];
        const std::string lower = text::lowercased(entry.rest);
        installed[i] = (lower.find('.') != std::string::npos &&
                        (isOwnedByInstalledApp(lower, context.eco) ||
                         isOwnedBeyondIdentifiers(lower, context.eco))) ||
                       startsWithInstalledWord(context, entry.rest) || isAppleFolderName(lower);
        if (installed[i]) {
            installedTeams.insert(entry.team);
            continue;
        }
        std::optional<std::string> key = goneSeedKeyOf(context, lower);
        if (!key) key = seedByNamePrefix(context, entry.rest);
        if (key) goneTeams.try_emplace(entry.team, *key);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TeamEntry& entry = entries[i];
        const auto gone = goneTeams.find(entry.team);
        if (installed[i] || gone == goneTeams.end() || installedTeams.contains(entry.team))
            continue;
        if (holdsInstalledAppsData(context, text::joinPath(entry.folder, entry.name))) continue;
        context.addItem(gone->second,
                        context.fileItem(entry.folder, entry.name, entry.label, false,
                                         "Team folder of an uninstalled app (" + entry.team + ")"));
    }
}

// Apple's help viewer keeps an index per application: "com.acme.app.help*" or
// "Acme Help" in its generated folder, the application's name in the per-language folders;
// iCloud's key-value store keeps a change token per application, by its name.
void scanPerAppEntriesOfAppleFolders(ScanContext& context) {
    const std::string helpd = context.host.homePath("Library/Caches/com.apple.helpd");
    const std::string tokens = "Library/SyncedPreferences/com.apple.kvs/ChangeTokens/NoEncryption";
    std::vector<std::pair<std::string, std::string>> folders = {
        {text::joinPath(helpd, "Generated"), "~/Library/Caches/com.apple.helpd/Generated"},
        {context.host.homePath(tokens), "~/" + std::string(tokens)}};
    const std::string other = text::joinPath(helpd, "SDMHelpData/Other");
    for (const std::string& language : PathUtilities::listDirectory(other).entries)
        if (!language.starts_with("."))
            folders.emplace_back(text::joinPath(other, language + "/HelpSDMIndexFile"),
                                 "~/Library/Caches/com.apple.helpd/SDMHelpData/Other/" + language +
                                     "/HelpSDMIndexFile");
    for (const auto& [folder, label] : folders) {
        for (const std::string& name : context.list(folder).entries) {
            if (name.starts_with(".")) continue;
            const std::string lower = text::lowercased(name);
            if (lower.starts_with("com.apple.")) continue;
            if (const auto help = lower.find(".help"); help != std::string::npos) {
                if (auto key = goneSeedKeyOf(context, lower.substr(0, help)))
                    context.addItem(*key, context.fileItem(folder, name, label, false,
                                                           "Help index of an uninstalled app (" +
                                                               name.substr(0, help) + ")"));
                continue;
            }
            const std::string title =
                lower.ends_with(" help") ? lower.substr(0, lower.size() - 5) : lower;
            if (isNeverSeedName(context, title)) continue;
            for (const auto& [key, seed] : context.seeds) {
                if (title != seed.vendorToken && !appNameOf(seed, title)) continue;
                context.addItem(
                    key, context.fileItem(folder, name, label, false,
                                          "Per-app entry of an uninstalled app (" + title + ")"));
                break;
            }
        }
    }
}

// A folder, not a link to one, by one status query.
bool isFolderItself(const std::string& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() ==
           std::filesystem::file_type::directory;
}

// The names of a folder's subfolders, read without a status query for each.
std::vector<std::string> subfolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        if (it->is_directory(typeError) && !it->is_symlink(typeError))
            names.push_back(it->path().filename().string());
    }
    return names;
}

// The folders of Application Support's folder `name` that may be a browser's: the folder
// itself or its "User Data" when they hold "NativeMessagingHosts", and a vendor's subfolders.
std::vector<std::string> browserFoldersIn(const std::string& support, const std::string& name) {
    std::vector<std::string> browsers;
    if (name.starts_with(".") || text::lowercased(name).starts_with("com.apple.")) return browsers;
    const std::string folder = text::joinPath(support, name);
    // A folder's link count is 2 when it holds no folder (where counts are kept).
    std::error_code error;
    if (std::filesystem::hard_link_count(folder, error) == 2 && !error) return browsers;
    const std::vector<std::string> inner = subfolderNames(folder);
    const auto has = [&](std::string_view wanted) {
        return std::find(inner.begin(), inner.end(), wanted) != inner.end();
    };
    if (has("NativeMessagingHosts")) browsers.push_back(folder);
    if (has("User Data")) browsers.push_back(text::joinPath(folder, "User Data"));
    // An identifier's folder is one application's, not a vendor's of several browsers.
    if (name.find('.') != std::string::npos) return browsers;
    for (const std::string& child : inner)
        if (!child.starts_with(".") && child.find('.') == std::string::npos &&
            child != "NativeMessagingHosts" && child != "User Data")
            browsers.push_back(text::joinPath(folder, child));
    return browsers;
}

// Browsers keep the hosts extensions talk to as "NativeMessagingHosts/<identifier>.json" in
// their folders ("Vivaldi/", "Arc/User Data/", "Google/Chrome Beta/"). Each folder of
// Application Support is read once; only a vendor's folder's subfolders are looked into.
void scanNativeMessagingHosts(ScanContext& context) {
    const std::string support = context.host.homePath("Library/Application Support");
    const std::vector<std::string> names = subfolderNames(support);
    // The folders are read side by side, each into its own slot; taken in their order.
    std::vector<std::vector<std::string>> candidates(names.size());
    forEachBoundedInChunks(names.size(), 16, machineCores(), [&](std::size_t i) {
        candidates[i] = browserFoldersIn(support, names[i]);
    });
    std::vector<std::string> browsers;
    for (auto& some : candidates) std::move(some.begin(), some.end(), std::back_inserter(browsers));
    for (const std::string& browser : browsers) {
        const std::string folder = text::joinPath(browser, "NativeMessagingHosts");
        if (!isFolderItself(folder) || liesInReported(context, folder, support)) continue;
        const std::string label = "~/Library/Application Support/" +
                                  browser.substr(support.size() + 1) + "/NativeMessagingHosts";
        for (const std::string& name : context.list(folder).entries) {
            const std::string lower = text::lowercased(name);
            if (!lower.ends_with(".json") || lower.starts_with("com.apple.")) continue;
            const std::string identifier = lower.substr(0, lower.size() - 5);
            if (auto key = goneSeedKeyOf(context, identifier))
                context.addItem(*key, context.fileItem(folder, name, label, false,
                                                       "Browser native messaging host of an "
                                                       "uninstalled app (" +
                                                           name.substr(0, name.size() - 5) + ")"));
        }
    }
}

}  // namespace

void runGoneAppPasses(ScanContext& context) {
    if (context.seeds.empty()) return;
    context.setPhase("Scanning team folders and help indexes");
    // Side by side, their items taken in this order. None looks below another's folders:
    // the hosts pass asks what is reported below Application Support, where the others
    // find nothing.
    constexpr std::array<void (*)(ScanContext&), 3> passes = {
        scanTeamContainers, scanPerAppEntriesOfAppleFolders, scanNativeMessagingHosts};
    context.inOrderSideBySide(passes.size(), [&](std::size_t i) { passes[i](context); });
}

}  // namespace tarnwick::OrphanScanner::detail
