/*
 * Runs the passes that report a Library, shared, temporary, dotfile, crash-report or plug-in entry
 * only when a vendor seed's rule matches its name. Each pass lists a folder, skips hidden, Apple,
 * standard and never-seed names, and passes every other name to matchFirstSeed with a lambda that
 * returns a reason or nothing. Within a lambda the rules run from the most exact match to the
 * loosest, so an entry gets the strictest reason that fits. runSeedPasses reads the seed list
 * once, runs findLogSubsystemFolders on its own, then runs the remaining passes through
 * inOrderSideBySide with the same seeds.
 */
#include <algorithm>
#include <array>
#include <functional>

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

// Top-level entries of ~/Library and /Library. The user Library accepts five kinds of match, but
// the system Library accepts only an exact vendor or product token.
void scanDirectLibraryEntries(ScanContext& context, const std::vector<VendorSeed>& seeds) {
    const std::string userLibrary = context.host.homePath("Library");
    for (const std::string& name : context.list(userLibrary).entries) {
        if (name.starts_with(".")) continue;
        const std::string ln = text::lowercased(name);
        // Names are compared lower-cased. Standard Library folders and anything under "com.apple."
        // are dropped before any seed is tried, so no rule can claim them.
        if (standardUserLibraryDirs.contains(ln) || ln.starts_with("com.apple.")) continue;
        if (isNeverSeedName(context, ln)) continue;
        matchFirstSeed(context, seeds, userLibrary, name, "~/Library", false,
                       [&](const VendorSeed& seed) -> std::optional<std::string> {
                           // The rules are tried in this order and the first hit returns. A folder
                           // "Acme" whose lower-cased name equals the vendor token is reported as
                           // a vendor folder, even though the prefix rule would also match it.
                           if (ln == seed.vendorToken) return "Direct ~/Library vendor folder";
                           if (seed.productTokens.contains(ln))
                               return "Direct ~/Library product folder";
                           if (auto app = appNameOf(seed, ln))
                               return "Direct ~/Library folder by registered name (" + *app + ")";
                           // Unlike the rules above, the prefix rule reads the original name as
                           // well as the lower-cased one, because it needs the word boundaries.
                           if (auto word = seedWordPrefixOf(seed, name, ln))
                               return "Direct ~/Library folder by name prefix (" + *word + ")";
                           // This reads the set that findLogSubsystemFolders recorded per vendor
                           // domain. It is empty for every vendor unless that pass has already
                           // run, which runSeedPasses ensures.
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
                           // In /Library only a whole vendor or product token counts. Registered
                           // names, prefixes and subsystem folders are not matched here.
                           if (ln == seed.vendorToken || seed.productTokens.contains(ln))
                               return "Direct /Library vendor folder (" + name + ")";
                           return std::nullopt;
                       });
    }
}

// Folders shared between users and the per-user cache and temp folders, matched by a seed word at
// the start of the name. In the cache and temp folders a dotted vendor domain is also matched
// anywhere in the name.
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
    // The cache and temp folders are added only when the host reports them. Both allow dot names
    // and domain matching.
    if (auto cache = PathUtilities::darwinUserCacheDir(context.host))
        rows.push_back({*cache, "/private/var/folders/.../C (User Cache)", true, true});
    if (auto temp = PathUtilities::darwinUserTempDir(context.host))
        rows.push_back({*temp, "/private/var/folders/.../T (User Temp)", true, true});

    std::vector<std::string> folders;
    for (const Row& row : rows) folders.push_back(row.path);
    // Each slice's folder field is an index into the list passed in. folders is built in the same
    // order as rows, so rows[slices[s].folder] is that slice's row.
    const auto slices = context.listInSlices(folders);
    context.inOrderSideBySide(slices.size(), [&](std::size_t s) {
        const Row& row = rows[slices[s].folder];
        for (const std::string& name : slices[s].entries) {
            // These two system files are skipped even in rows that allow dot names.
            if (name == ".DS_Store" || name == ".localized") continue;
            if (name.starts_with(".") && !row.dotNamesAllowed) continue;
            // One leading dot is removed before matching, so ".acme" is matched as "acme". The
            // item is still reported under its full name.
            const std::string base = name.starts_with(".") ? name.substr(1) : name;
            const std::string ln = text::lowercased(base);
            if (protectedFolderNames.contains(ln) || ln.starts_with("com.apple.")) continue;
            if (isNeverSeedName(context, ln)) continue;
            matchFirstSeed(
                context, seeds, row.path, name, row.label, false,
                [&](const VendorSeed& seed) -> std::optional<std::string> {
                    if (auto token = seedWordPrefixOf(seed, base, ln))
                        return "Uninstalled vendor data (" + *token + ")";
                    // Example: in the cache folder, "com.acme.helper" with vendor domain
                    // "com.acme" contains "com.acme." and gives the domain reason. This applies
                    // only when no seed word starts the name.
                    if (row.domainSubstring && containsDomainAndDot(ln, seed.vendorDomain))
                        return "Uninstalled vendor data (" + seed.vendorDomain + ")";
                    return std::nullopt;
                });
        }
    });
}

// Home dotfiles and the XDG config, cache and data folders. Only a whole token or registered name
// matches, except that home dotfiles also accept a word followed by '-' or '_'.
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
                // In the home folder only dot names of at least five characters, dot included, are
                // considered. ".foo" is 4 and is skipped, ".acme" is 5 and is kept.
                if (!ln.starts_with(".") || characterCount(ln) < 5) continue;
                // The Trash and the folders of well-known tools are nobody's leftovers.
                if (isWellKnownDotfile(ln)) continue;
                // The dot is removed only after the length and well-known checks, so the rules
                // below compare the bare word.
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
                               // Worked case: ln "cursor-tutor" and word "cursor". Here size 12 >
                               // 6 + 1, ln[6] is '-', and the word has at least 4 characters.
                               // Short words, a bare trailing separator, and words that are
                               // never-seed names or well-known dotfiles themselves are excluded.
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

// Crash and diagnostic reports in the user and system report folders, plus CrashReporter metadata.
// All of them are matched only by a seed word at the start of the name.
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
            // In the CrashReporter folder only .plist files are considered. Its subfolders are not
            // examined by this pass.
            if (crashMetadata && !name.ends_with(".plist")) continue;
            const bool metadata = crashMetadata;
            const std::string ln = text::lowercased(name);
            matchFirstSeed(context, seeds, folder, name, label, system,
                           [&](const VendorSeed& seed) -> std::optional<std::string> {
                               // A single rule applies, and the reason depends only on the row:
                               // metadata in the CrashReporter folder, a diagnostic report
                               // elsewhere.
                               if (seedWordPrefixOf(seed, name, ln))
                                   return std::string(metadata ? "CrashReporter metadata"
                                                               : "Diagnostic report");
                               return std::nullopt;
                           });
        }
    }
}

// One plug-in folder to scan. kind becomes the first part of the reason, and system is passed
// through to matchFirstSeed.
struct PluginRow {
    bool inHome;
    std::string_view folder;  // relative to the home folder, or a Mac path
    std::string_view label;
    bool system;
    std::string_view kind;
};

// The shared start of the system-wide Office Startup folders. Word, Excel and PowerPoint each
// append their own name.
constexpr std::string_view kOfficeStartup =
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/";
constexpr std::string_view kOfficeUserStartup =
    "Library/Group Containers/UBF8T346G9.Office/User Content.localized/Startup/";

// The table is built once, on the first call. The joined Office paths are function-level statics
// because PluginRow holds string_views, so the strings must outlive the vector that points into
// them.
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
    // Home rows are resolved under the host's home folder and all other rows under the host's
    // root, so a simulated Mac's paths are used in both cases.
    if (row.inHome) return folderIgnoringCase(host.home, std::string(row.folder));
    return folderIgnoringCase(host.path("/"), std::string(row.folder));
}

void scanPluginFolders(ScanContext& context, const std::vector<VendorSeed>& seeds) {
    for (const PluginRow& row : pluginRows()) {
        const std::string folder = pluginFolder(context.host, row);
        for (const std::string& name : context.list(folder).entries) {
            if (name.starts_with(".")) continue;
            const std::string ln = text::lowercased(name);
            // Any name containing "microsoft" anywhere is skipped, which keeps Microsoft's own
            // entries in these folders, the Office ones included, from ever being reported.
            if (ln.find("microsoft") != std::string::npos || ln.starts_with("com.apple.")) continue;
            matchFirstSeed(context, seeds, folder, name, std::string(row.label), row.system,
                           [&](const VendorSeed& seed) -> std::optional<std::string> {
                               // An empty token must not match: find of an empty string returns 0,
                               // which would let any seed with an empty vendor token claim every
                               // name.
                               auto contained = [&](const std::string& token) {
                                   return !token.empty() && ln.find(token) != std::string::npos;
                               };
                               // This is the loosest rule in the file: a token anywhere in the
                               // name. "myacmeplugin.component" matches vendor token "acme". The
                               // vendor token is tried before the product tokens.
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

// Entry point for all seed passes. Subsystem log folders are found first, then every pass in the
// table runs over the same seed copy.
void runSeedPasses(ScanContext& context) {
    // The seed list is taken once and shared read-only by every pass, so all passes see the same
    // seeds.
    const std::vector<VendorSeed> seeds = context.seedList();
    context.setPhase("Scanning vendor folders");
    // This runs alone and before the passes, because it writes the context's logSubsystemFolders,
    // which scanVendorFolders and scanDirectLibraryEntries read through subsystemFolders.
    findLogSubsystemFolders(context, seeds);
    using Pass = void (*)(ScanContext&, const std::vector<VendorSeed>&);
    // Each entry pairs a phase label with its pass. The two vendor passes share one label.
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
        // Each pass sets its own phase label before it runs.
        context.setPhase(passes[i].first);
        passes[i].second(context, seeds);
    });
}

}  // namespace tarnwick::OrphanScanner::detail
