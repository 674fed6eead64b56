#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "core/orphans/InstalledEcosystem.h"
#include "core/orphans/ScanContext.h"
#include "core/orphans/SeedPassSupport.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"
#include "core/text/UnicodeWords.h"

// The passes that accept a name only when it matches a vendor seed: folders
// and files named by mere words.
namespace tarnwick::OrphanScanner::detail {

namespace {

const std::set<std::string>& subsystemFolders(const ScanContext& context,
                                              const std::string& vendorDomain) {
    static const std::set<std::string> none;
    const auto it = context.logSubsystemFolders.find(vendorDomain);
    return it == context.logSubsystemFolders.end() ? none : it->second;
}

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.ends_with(suffix);
}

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

struct VendorFolderRow {
    std::string path;
    std::string label;
    bool system = false;
    bool userLogs = false;
    bool uninstallerLogs = false;
    bool userPreferences = false;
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
                                           const std::string& path, bool isDir) {
    const auto& folders = subsystemFolders(context, seed.vendorDomain);
    if (folders.contains(ln) && isDir) return "Uninstalled vendor subsystem logs (" + name + ")";
    if ((!endsWith(ln, ".log") && !endsWith(ln, ".txt")) || isDir) return std::nullopt;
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
                                          bool isDir) {
    if (isDir || !ln.ends_with("rc") || ln.find('.') != std::string::npos) return std::nullopt;
    for (const std::string& word : seed.tokensAndNames())
        if (characterCount(word) >= 4 && ln.starts_with(word) &&
            std::all_of(ln.begin() + static_cast<std::ptrdiff_t>(word.size()), ln.end(),
                        [](char c) { return c >= 'a' && c <= 'z'; }))
            return "Uninstalled app's settings file (" + word + ")";
    return std::nullopt;
}

// "zoominstall.log": an installer's or updater's log named by the vendor's word.
std::optional<std::string> byInstallerLog(const VendorSeed& seed, const std::string& ln,
                                          bool isDir) {
    if (isDir || (!ln.ends_with(".log") && !ln.ends_with(".txt"))) return std::nullopt;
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
                                            const std::string& path, bool isDir) {
    if (!ln.starts_with("uninst-") || !endsWith(ln, ".log") || isDir) return std::nullopt;
    if (!fileHeaderReferencesVendor(path, seed, std::nullopt)) return std::nullopt;
    return "Vendor uninstaller log (" + seed.vendorToken + ")";
}

std::optional<std::string> vendorFolderReason(const ScanContext& context,
                                              const VendorFolderRow& row, const VendorSeed& seed,
                                              const std::string& name, const std::string& ln,
                                              const std::string& path, bool isDir) {
    if (auto reason = byVendorOrAppName(seed, name, ln)) return reason;
    if (row.userLogs)
        if (auto reason = bySubsystemLogs(context, seed, name, ln, path, isDir)) return reason;
    if (row.userLogs)
        if (auto reason = byInstallerLog(seed, ln, isDir)) return reason;
    if (row.userPreferences) return bySettingsFile(seed, ln, isDir);
    if (row.uninstallerLogs) return byUninstallerLog(seed, ln, path, isDir);
    return std::nullopt;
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
    context.inOrderSideBySide(slices.size(), [&](std::size_t s) {
        const VendorFolderRow& row = rows[slices[s].folder];
        // Only the logs' rules accept a name without a seed's word at its start.
        const bool byWordsOnly = !row.userLogs && !row.uninstallerLogs;
        for (const std::string& name : slices[s].entries) {
            if (name.starts_with(".")) continue;
            const std::string ln = text::lowercased(name);
            if (protectedFolderNames.contains(ln) || ln.starts_with("com.apple.")) continue;
            const std::string path = text::joinPath(row.path, name);
            const bool isDir = PathUtilities::isDirectory(path);
            if (isNeverSeedName(context, ln)) {
                // An installed vendor's folder may still hold a gone application's part.
                if (isDir && !row.system)
                    scanInsideInstalledVendorFolder(context, seeds, path, row.label + "/" + name);
                continue;
            }
            // A folder a seed claims may hold an installed application's data
            // ("Mozilla/NativeMessagingHosts/com.acme.app.json"): the walk that measures it
            // looks at the names, and the item goes if one is such.
            const auto goneIfHolding =
                isDir && !row.system ? std::optional(installedDataCheck(context)) : std::nullopt;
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

void scanDirectLibraryEntries(ScanContext& context, const std::vector<VendorSeed>& seeds) {
    const std::string userLibrary = context.host.homePath("Library");
    for (const std::string& name : context.list(userLibrary).entries) {
        if (name.starts_with(".")) continue;
        const std::string ln = text::lowercased(name);
        if (standardUserLibraryDirs.contains(ln) || ln.starts_with("com.apple.")) continue;
        if (isNeverSeedName(context, ln)) continue;
        matchFirstSeed(context, seeds, userLibrary, name, "~/Library", false,
                       [&](const VendorSeed& seed) -> std::optional<std::string> {
                           if (ln == seed.vendorToken) return "Direct ~/Library vendor folder";
                           if (seed.productTokens.contains(ln))
                               return "Direct ~/Library product folder";
                           if (auto app = appNameOf(seed, ln))
                               return "Direct ~/Library folder by registered name (" + *app + ")";
                           if (auto word = seedWordPrefixOf(seed, name, ln))
                               return "Direct ~/Library folder by name prefix (" + *word + ")";
                           if (subsystemFolders(context, seed.vendorDomain).contains(ln))
                               return "Direct ~/Library vendor subsystem folder (" + name + ")";
                           return std::nullopt;
                       });
    }

    const std::string systemLibrary = context.host.path("/Library");
    for (const std::string& name : context.list(systemLibrary).entries) {
        if (name.starts_with(".")) continue;
        const std::string ln = text::lowercased(name);
        if (standardSystemLibraryDirs.contains(ln) || ln.starts_with("com.apple.")) continue;
        if (isNeverSeedName(context, ln)) continue;
        matchFirstSeed(context, seeds, systemLibrary, name, "/Library", true,
                       [&](const VendorSeed& seed) -> std::optional<std::string> {
                           if (ln == seed.vendorToken || seed.productTokens.contains(ln))
                               return "Direct /Library vendor folder (" + name + ")";
                           return std::nullopt;
                       });
    }
}

void scanSharedAndTemporaryData(ScanContext& context, const std::vector<VendorSeed>& seeds) {
    struct Row {
        std::string path;
        std::string label;
        bool dotNamesAllowed;
        bool domainSubstring;
    };
    std::vector<Row> rows = {
        {context.host.path("/Users/Shared"), "/Users/Shared", false, false},
        {context.host.homePath("Library/Scripts/Applications"), "~/Library/Scripts/Applications",
         false, false},
    };
    if (auto cache = PathUtilities::darwinUserCacheDir(context.host))
        rows.push_back({*cache, "/private/var/folders/.../C (User Cache)", true, true});
    if (auto temp = PathUtilities::darwinUserTempDir(context.host))
        rows.push_back({*temp, "/private/var/folders/.../T (User Temp)", true, true});

    std::vector<std::string> folders;
    for (const Row& row : rows) folders.push_back(row.path);
    const auto slices = context.listInSlices(folders);
    context.inOrderSideBySide(slices.size(), [&](std::size_t s) {
        const Row& row = rows[slices[s].folder];
        for (const std::string& name : slices[s].entries) {
            if (name == ".DS_Store" || name == ".localized") continue;
            if (name.starts_with(".") && !row.dotNamesAllowed) continue;
            const std::string base = name.starts_with(".") ? name.substr(1) : name;
            const std::string ln = text::lowercased(base);
            if (protectedFolderNames.contains(ln) || ln.starts_with("com.apple.")) continue;
            if (isNeverSeedName(context, ln)) continue;
            matchFirstSeed(
                context, seeds, row.path, name, row.label, false,
                [&](const VendorSeed& seed) -> std::optional<std::string> {
                    if (auto token = seedWordPrefixOf(seed, base, ln))
                        return "Uninstalled vendor data (" + *token + ")";
                    if (row.domainSubstring && containsDomainAndDot(ln, seed.vendorDomain))
                        return "Uninstalled vendor data (" + seed.vendorDomain + ")";
                    return std::nullopt;
                });
        }
    });
}

void scanDotfiles(ScanContext& context, const std::vector<VendorSeed>& seeds) {
    const std::array<std::tuple<std::string, bool, std::string>, 4> rows{{
        {context.host.home, true, "~ (Dotfile)"},
        {context.host.homePath(".config"), false, "~/.config"},
        {context.host.homePath(".cache"), false, "~/.cache"},
        {context.host.homePath(".local/share"), false, "~/.local/share"},
    }};
    for (const auto& [folder, dotNamesOnly, label] : rows) {
        const bool dotNames = dotNamesOnly;  // a lambda may not capture a structured binding
        for (const std::string& name : context.list(folder).entries) {
            std::string ln = text::lowercased(name);
            if (dotNamesOnly) {
                if (!ln.starts_with(".") || characterCount(ln) < 5) continue;
                // The Trash and the folders of well-known tools are nobody's leftovers.
                if (isWellKnownDotfile(ln)) continue;
                ln.erase(0, 1);
            }
            if (isNeverSeedName(context, ln)) continue;
            // Only a whole vendor, product or application name: never a part of a word.
            matchFirstSeed(context, seeds, folder, name, label, false,
                           [&](const VendorSeed& seed) -> std::optional<std::string> {
                               if (ln == seed.vendorToken || seed.productTokens.contains(ln))
                                   return "User dotfile/config (" + ln + ")";
                               if (seed.appNames.contains(ln))
                                   return "User dotfile by registered name (" + ln + ")";
                               // ".cursor-tutor", ".parallels_settings": a whole word first.
                               if (!dotNames) return std::nullopt;
                               for (const std::string& word : seed.tokensAndNames())
                                   if (characterCount(word) >= 4 && ln.size() > word.size() + 1 &&
                                       ln.starts_with(word) &&
                                       (ln[word.size()] == '-' || ln[word.size()] == '_') &&
                                       !isNeverSeedName(context, word) &&
                                       !isWellKnownDotfile("." + word))
                                       return "User dotfile by name and suffix (" + word + ")";
                               return std::nullopt;
                           });
        }
    }
}

void scanCrashReports(ScanContext& context, const std::vector<VendorSeed>& seeds) {
    const std::array<std::tuple<std::string, std::string, bool, bool>, 3> rows{{
        {context.host.homePath("Library/Logs/DiagnosticReports"),
         "~/Library/Logs/DiagnosticReports", false, false},
        {context.host.path("/Library/Logs/DiagnosticReports"), "/Library/Logs/DiagnosticReports",
         true, false},
        {context.host.homePath("Library/Application Support/CrashReporter"),
         "~/Library/Application Support/CrashReporter", false, true},
    }};
    for (const auto& [folder, label, system, crashMetadata] : rows) {
        for (const std::string& name : context.list(folder).entries) {
            if (name.starts_with(".") || text::lowercased(name).starts_with("com.apple.")) continue;
            if (crashMetadata && !name.ends_with(".plist")) continue;
            const bool metadata = crashMetadata;
            const std::string ln = text::lowercased(name);
            matchFirstSeed(context, seeds, folder, name, label, system,
                           [&](const VendorSeed& seed) -> std::optional<std::string> {
                               if (seedWordPrefixOf(seed, name, ln))
                                   return std::string(metadata ? "CrashReporter metadata"
                                                               : "Diagnostic report");
                               return std::nullopt;
                           });
        }
    }
}

struct PluginRow {
    bool inHome;
    std::string_view folder;  // relative to the home folder, or a Mac path
    std::string_view label;
    bool system;
    std::string_view kind;
};

constexpr std::string_view kOfficeStartup =
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/";
constexpr std::string_view kOfficeUserStartup =
    "Library/Group Containers/UBF8T346G9.Office/User Content.localized/Startup/";

const std::vector<PluginRow>& pluginRows() {
    static const std::vector<PluginRow> rows = [] {
        static const std::string s1 = std::string(kOfficeStartup) + "Word";
        static const std::string s2 = std::string(kOfficeStartup) + "Excel";
        static const std::string s3 = std::string(kOfficeStartup) + "Powerpoint";
        static const std::string u1 = std::string(kOfficeUserStartup) + "Word";
        static const std::string u2 = std::string(kOfficeUserStartup) + "Excel";
        static const std::string u3 = std::string(kOfficeUserStartup) + "Powerpoint";
        return std::vector<PluginRow>{
            {false, s1, "Office Startup (Word)", true, "Office add-in leftover"},
            {false, s2, "Office Startup (Excel)", true, "Office add-in leftover"},
            {false, s3, "Office Startup (PowerPoint)", true, "Office add-in leftover"},
            {true, u1, "Office User Startup (Word)", false, "Office add-in leftover"},
            {true, u2, "Office User Startup (Excel)", false, "Office add-in leftover"},
            {true, u3, "Office User Startup (PowerPoint)", false, "Office add-in leftover"},
            {true, "Library/Application Scripts/com.microsoft.Word", "Office Scripts (Word)", false,
             "Office script leftover"},
            {true, "Library/Application Scripts/com.microsoft.Excel", "Office Scripts (Excel)",
             false, "Office script leftover"},
            {true, "Library/Application Scripts/com.microsoft.Powerpoint",
             "Office Scripts (PowerPoint)", false, "Office script leftover"},
            {false, "/Library/Google/Chrome/NativeMessagingHosts", "Chrome NativeMessagingHosts",
             true, "Browser native host"},
            {false, "/Library/Application Support/Google/Chrome/NativeMessagingHosts",
             "Chrome NativeMessagingHosts", true, "Browser native host"},
            {false, "/Library/Application Support/Mozilla/NativeMessagingHosts",
             "Firefox NativeMessagingHosts", true, "Browser native host"},
            {true, "Library/Application Support/Google/Chrome/NativeMessagingHosts",
             "~/Chrome NativeMessagingHosts", false, "Browser native host"},
            {true, "Library/Application Support/Mozilla/NativeMessagingHosts",
             "~/Firefox NativeMessagingHosts", false, "Browser native host"},
            {true, "Library/Application Support/Microsoft Edge/NativeMessagingHosts",
             "~/Edge NativeMessagingHosts", false, "Browser native host"},
            {false, "/Library/Audio/Plug-Ins/HAL", "/Library/Audio/Plug-Ins/HAL", true,
             "Audio device plug-in"},
            {false, "/Library/Audio/Plug-Ins/Components", "/Library/Audio/Plug-Ins/Components",
             true, "Audio unit plug-in"},
            {true, "Library/Audio/Plug-Ins/Components", "~/Library/Audio/Plug-Ins/Components",
             false, "Audio unit plug-in"},
            {false, "/Library/Automator", "/Library/Automator", true, "Automator action"},
            {false, "/Library/PDF Services", "/Library/PDF Services", true, "PDF Service plugin"},
            {false, "/Library/Internet Plug-Ins", "/Library/Internet Plug-Ins", true,
             "Internet plugin"},
            {false, "/Library/ScriptingAdditions", "/Library/ScriptingAdditions", true,
             "Scripting addition"},
            {false, "/Library/Contextual Menu Items", "/Library/Contextual Menu Items", true,
             "Contextual menu item"},
            {false, "/Library/QuickLook", "/Library/QuickLook", true, "QuickLook generator"},
            {false, "/Library/Spotlight", "/Library/Spotlight", true, "Spotlight importer"},
            {true, "Library/Automator", "~/Library/Automator", false, "Automator action"},
            {true, "Library/PDF Services", "~/Library/PDF Services", false, "PDF Service plugin"},
            {true, "Library/Internet Plug-Ins", "~/Library/Internet Plug-Ins", false,
             "Internet plugin"},
            {true, "Library/Services", "~/Library/Services", false, "Service plugin"},
            {true, "Library/QuickLook", "~/Library/QuickLook", false, "QuickLook generator"},
            {true, "Library/Spotlight", "~/Library/Spotlight", false, "Spotlight importer"},
        };
    }();
    return rows;
}

// Vendors spell these folders in more than one case ("PowerPoint", "Powerpoint");
// a Mac's disk finds them either way, and so does the scan on a simulated Mac.
std::string pluginFolder(const Host& host, const PluginRow& row) {
    if (row.inHome) return folderIgnoringCase(host.home, std::string(row.folder));
    return folderIgnoringCase(host.path("/"), std::string(row.folder));
}

void scanPluginFolders(ScanContext& context, const std::vector<VendorSeed>& seeds) {
    for (const PluginRow& row : pluginRows()) {
        const std::string folder = pluginFolder(context.host, row);
        for (const std::string& name : context.list(folder).entries) {
            if (name.starts_with(".")) continue;
            const std::string ln = text::lowercased(name);
            if (ln.find("microsoft") != std::string::npos || ln.starts_with("com.apple.")) continue;
            matchFirstSeed(context, seeds, folder, name, std::string(row.label), row.system,
                           [&](const VendorSeed& seed) -> std::optional<std::string> {
                               auto contained = [&](const std::string& token) {
                                   return !token.empty() && ln.find(token) != std::string::npos;
                               };
                               if (contained(seed.vendorToken))
                                   return std::string(row.kind) + " (" + seed.vendorToken + ")";
                               for (const std::string& token : seed.productTokens)
                                   if (contained(token))
                                       return std::string(row.kind) + " (" + token + ")";
                               return std::nullopt;
                           });
        }
    }
}

}  // namespace

void runSeedPasses(ScanContext& context) {
    const std::vector<VendorSeed> seeds = context.seedList();
    context.setPhase("Scanning vendor folders");
    findLogSubsystemFolders(context, seeds);
    using Pass = void (*)(ScanContext&, const std::vector<VendorSeed>&);
    static constexpr std::array<std::pair<const char*, Pass>, 8> passes{{
        {"Scanning vendor folders", scanVendorFolders},
        {"Scanning vendor folders", scanCrashReporterFolders},
        {"Scanning ~/Library and /Library", scanDirectLibraryEntries},
        {"Scanning shared and temporary folders", scanSharedAndTemporaryData},
        {"Scanning dotfiles", scanDotfiles},
        {"Scanning crash reports", scanCrashReports},
        {"Scanning plug-in folders", scanPluginFolders},
        {"Scanning command-line links", scanCommandLineLinks},
    }};
    // The passes only read the context and add items: they run side by side.
    context.inOrderSideBySide(passes.size(), [&](std::size_t i) {
        context.setPhase(passes[i].first);
        passes[i].second(context, seeds);
    });
}

}  // namespace tarnwick::OrphanScanner::detail
