/*
 * Holds fixed lower-case name lists for the orphan scanner and three predicates that test a name
 * against them. Most tables are visible to other files. The folder-name list and the dotfile list
 * sit in an unnamed namespace and are reached only through isAppleFolderName and
 * isWellKnownDotfile. Every test is an exact or prefix comparison that never lowercases its input,
 * so a caller must lowercase first: "Safari" misses where "safari" hits.
 */
#include <algorithm>

#include "core/orphans/InstalledEcosystem.h"

// Names that never identify a vendor, a product or a leftover. All lower case.
namespace tarnwick::OrphanScanner {

// The words mac, client and helper appear both here and in the product table, so they count as
// generic in either role.
const NameTable genericVendorTokens = {
    "apple", "apps", "software", "labs", "studio", "mobile",
    "client", "helper", "group", "mac", "open", "free",
};

// Entries are whole words tested by membership, not by prefix, so "updater" and "update" each need
// their own entry.
const NameTable genericProductTokens = {
    "app",       "main",       "client",  "desktop",  "helper",    "updater",     "update",
    "agent",     "daemon",     "mac",     "macos",    "osx",       "ios",         "pro",
    "pkg",       "package",    "install", "installer", "shared",   "common",      "core",
    "service",   "services",   "tools",   "utils",    "framework", "frameworks",  "licensing",
    "license",   "armdc",      "pdfadminsettings",    "autoupdate",
};

// Entries that hold spaces, such as "relocated items", match only a name spelled with those same
// spaces.
const NameTable protectedFolderNames = {
    "apple",          "app store",       "audio",        "byhost",          "colorsync",
    "crashreporter",  "desktop pictures", "diagnosticreports", "directoryservice",
    "featureflags",   "ilifemediabrowser", "logging",    "no_backup",       "opendirectory",
    "proapps",        "relocated items", "retired",      "sc info",         "script editor",
    "systemconfiguration", "xsan",
};

// Standard folder names directly under the system Library. "LaunchDaemons" matches "launchdaemons"
// only after the caller lowercases it.
const NameTable standardSystemLibraryDirs = {
    "apple", "application scripts", "application support", "audio", "automator", "caches",
    "colorsync", "components", "compositions", "contextual menu items", "coremediaio",
    "desktop pictures", "developer", "dictionaries", "directoryservices", "documentation",
    "driverextensions", "extensions", "filesystems", "fonts", "frameworks", "graphics",
    "image capture", "input methods", "internet plug-ins", "java", "keyboard layouts",
    "keychains", "launchagents", "launchdaemons", "logs", "managed preferences",
    "modem scripts", "osanalytics", "pdf services", "perl", "preferencepanes", "preferences",
    "printers", "privilegedhelpertools", "python", "quicklook", "quicktime", "receipts", "ruby",
    "sandbox", "screen savers", "scriptingadditions", "scripts", "security", "services",
    "speech", "spelling", "spotlight", "stagedextensions", "startupitems", "systemextensions",
    "systemmigration", "systemprofiler", "updates", "user pictures", "video", "webserver",
    "widgets",
};

// Standard folder names directly under the home Library. isAppleFolderName below also checks this
// table.
const NameTable standardUserLibraryDirs = {
    "accessibility", "accounts", "applemediaservices", "application scripts",
    "application support", "assistant", "assistants", "audio", "autosave information", "biome",
    "caches", "calendars", "callhistorydb", "callhistorytransactions", "cloudstorage",
    "colorpickers", "colors", "compositions", "contacts", "containermanager", "containers",
    "cookies", "corefollowup", "daemon containers", "datadeliveryservices", "developer",
    "dictionaries", "donotdisturb", "duetexpertcenter", "favorites", "fileprovider",
    "fontcollections", "fonts", "frontboard", "gamekit", "group containers",
    "groupcontainersalias", "homeenergyd", "homekit", "httpstorages", "identityservices",
    "input methods", "intelligenceplatform", "intents", "internet plug-ins", "itunes",
    "keyboard layouts", "keyboardservices", "keychains", "languagemodeling", "launchagents",
    "lockdownmode", "logs", "mail", "mediaanalysis", "messages", "metadata", "mobile documents",
    "news", "passes", "personalizationportrait", "photos", "ppm", "preferencepanes",
    "preferences", "printers", "privatecloudcompute", "quicklook", "receipts", "reminders",
    "responsekit", "safari", "safarisafebrowsing", "saved application state", "screen savers",
    "script libraries", "scripts", "services", "sharing", "shortcuts", "sounds", "speech",
    "spelling", "spotlight", "statuskit", "studentd", "suggestions", "translation", "trial",
    "unifiedassetframework", "weather", "webkit", "workflows",
};

// Each prefix ends in a dot, so a prefix test stops at a name boundary: "com.apple.finder" matches
// "com.apple.", while "com.applesauce.x" does not.
const std::vector<std::string_view> protectedPrefixes = {
    "com.apple.",    "group.com.apple.", "apple.",          "com.macromates.", "com.openssh.",
    "org.cups.",     "org.xquartz.",     "org.macosforge.", "com.logi.",       "com.logitech.",
    "com.orvelby.",  "com.kestrune.",    "com.tarnwick.",   "org.swift.",
};

// Returns true when any listed prefix starts the identifier. The prefixes are lower case, so
// "COM.APPLE.X" gives false unless it is lowercased first. An empty identifier gives false because
// no prefix is empty.
bool startsWithProtectedPrefix(std::string_view lowercaseIdentifier) {
    return std::any_of(protectedPrefixes.begin(), protectedPrefixes.end(),
                       [&](std::string_view p) { return lowercaseIdentifier.starts_with(p); });
}

namespace {

// This file-local list is consulted only by isAppleFolderName, together with the user Library
// table.
const NameTable appleFolderNames = {
    "addressbook",
    "animoji",
    "appstore",
    "app store",
    "apple",
    "assistant",
    "books",
    "calendars",
    "callhistorydb",
    "callhistorytransactions",
    "clouddocs",
    "cloudkit",
    "contacts",
    "crashreporter",
    "diagnosticreports",
    "diskimages",
    "dock",
    "facetime",
    "familycircle",
    "fileprovider",
    "finder",
    "gamekit",
    "homekit",
    "icdd",
    "icloud",
    "itunes",
    "keychains",
    "knowledge",
    "mail",
    "maps",
    "messages",
    "mobilesync",
    "music",
    "news",
    "notes",
    "passkit",
    "photos",
    "podcasts",
    "preview",
    "quicklook",
    "reminders",
    "safari",
    "screentime",
    "siri",
    "spotlight",
    "stocks",
    "syncedpreferences",
    "syncservices",
    "textedit",
    "tv",
    "ubiquity",
    "wallet",
    "weather",
};

// Each entry keeps its leading dot, and membership is exact, so ".config2" or ".ssh/known_hosts"
// is not a member.
const NameTable wellKnownDotfiles = {
    ".trash",       ".ssh",    ".gnupg",   ".config",   ".cache",        ".local",
    ".cargo",       ".npm",    ".rustup",  ".gem",      ".bundle",       ".m2",
    ".gradle",      ".pyenv",  ".rbenv",   ".nvm",      ".yarn",         ".pnpm",
    ".kube",        ".aws",    ".azure",   ".gcloud",   ".git",          ".gitconfig",
    ".zshrc",       ".bashrc", ".profile", ".zprofile", ".bash_profile", ".bash_history",
    ".zsh_history", ".vim",    ".vimrc",   ".emacs.d",  ".oh-my-zsh",    ".cups",
    ".android",     ".dotnet", ".swiftpm", ".sdkman",   ".terraform.d",  ".ipython",
    ".jupyter",     ".conda",  ".lesshst", ".viminfo",  ".cocoapods",    ".ds_store",
};

}  // namespace

// Runs three tests in turn: "safari" hits the local list, "biome" hits standardUserLibraryDirs,
// and "com.apple.dock" hits the prefix test. "apple.foo" fails, because this test checks only
// "com.apple.", unlike protectedPrefixes.
bool isAppleFolderName(std::string_view lowercaseName) {
    return appleFolderNames.contains(lowercaseName) ||
           standardUserLibraryDirs.contains(lowercaseName) ||
           lowercaseName.starts_with("com.apple.");
}

// Matches exactly: ".ds_store" is a member, but ".DS_Store" must be lowercased by the caller
// first.
bool isWellKnownDotfile(std::string_view lowercaseName) {
    return wellKnownDotfiles.contains(lowercaseName);
}

}  // namespace tarnwick::OrphanScanner
