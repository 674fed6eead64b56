#include "core/system/ProtectedPlaces.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/system/PathSafety.h"
#include "core/system/PathUtilities.h"
#include "core/text/CaseFolding.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::PathSafety {
namespace {

using namespace std::string_view_literals;

// Folders that must never go as a whole. "~" entries lie in the user's home.
constexpr std::array kFixedRoots{
    "/"sv,
    "/Applications"sv,
    "/System"sv,
    "/Library"sv,
    "/Users"sv,
    "/Users/Shared"sv,
    "/Users/Shared/Relocated Items"sv,
    "/Users/Shared/SC Info"sv,
    "~"sv,
    "~/Library"sv,
    "/private"sv,
    "/private/var"sv,
    "/private/var/folders"sv,
    "/private/var/db"sv,
    "/private/var/db/receipts"sv,
    "/var"sv,
    "/var/folders"sv,
    "/var/db"sv,
    "/var/db/receipts"sv,
    "/tmp"sv,
    "/private/tmp"sv,
    "~/Applications"sv,
    "~/Desktop"sv,
    "~/Documents"sv,
    "~/Downloads"sv,
    "~/.config"sv,
    "~/.cache"sv,
    "~/.local"sv,
    "~/.local/share"sv,
};

constexpr std::array kUserLibraryRoots{
    "Application Support"sv,
    "Application Support/CrashReporter"sv,
    "Application Scripts"sv,
    "Caches"sv,
    "Cookies"sv,
    "Preferences"sv,
    "Preferences/ByHost"sv,
    "Logs"sv,
    "Logs/DiagnosticReports"sv,
    "Saved Application State"sv,
    "HTTPStorages"sv,
    "WebKit"sv,
    "Containers"sv,
    "Group Containers"sv,
    "LaunchAgents"sv,
    "Services"sv,
    "Input Methods"sv,
    "PreferencePanes"sv,
    "Audio/Plug-Ins"sv,
    "Internet Plug-Ins"sv,
    "Screen Savers"sv,
    "Autosave Information"sv,
    "QuickLook"sv,
    "Spotlight"sv,
};

constexpr std::array kSystemRoots{
    "/Library/Application Support"sv,
    "/Library/Application Support/Microsoft/Office365"sv,
    "/Library/Application Support/Microsoft/Office365/User Content.localized"sv,
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup"sv,
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Word"sv,
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Excel"sv,
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Powerpoint"sv,
    "/Library/Application Support/Mozilla"sv,
    "/Library/Application Support/Mozilla/NativeMessagingHosts"sv,
    "/Library/Application Support/Google"sv,
    "/Library/Application Support/Google/Chrome"sv,
    "/Library/Application Support/Google/Chrome/NativeMessagingHosts"sv,
    "/Library/Google"sv,
    "/Library/Google/Chrome"sv,
    "/Library/Google/Chrome/NativeMessagingHosts"sv,
    "/Library/Automator"sv,
    "/Library/PDF Services"sv,
    "/Library/Internet Plug-Ins"sv,
    "/Library/ScriptingAdditions"sv,
    "/Library/Contextual Menu Items"sv,
    "/Library/ColorSync"sv,
    "/Library/ColorSync/Profiles"sv,
    "/Library/Caches"sv,
    "/Library/Preferences"sv,
    "/Library/Logs"sv,
    "/Library/Logs/DiagnosticReports"sv,
    "/Library/PrivilegedHelperTools"sv,
    "/Library/Frameworks"sv,
    "/Library/Extensions"sv,
    "/Library/QuickLook"sv,
    "/Library/Spotlight"sv,
    "/Library/PreferencePanes"sv,
    "/Library/LaunchAgents"sv,
    "/Library/LaunchDaemons"sv,
};

constexpr std::array kCloudStoreFragments{
    "/Library/CloudStorage"sv,
    "/Library/Mobile Documents"sv,
    "/Library/FileProvider"sv,
};

std::string joined(std::string folder, const std::vector<std::string>& parts, std::size_t from) {
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (!folder.ends_with('/')) folder += '/';
        folder += parts[i];
    }
    return folder;
}

}  // namespace

std::unordered_set<std::string> protectedRoots(const Host& host) {
    std::unordered_set<std::string> roots{"/"};  // the real root, whatever the host
    for (std::string_view entry : kFixedRoots) {
        if (entry == "~")
            roots.insert(host.home);
        else if (entry.starts_with("~/"))
            roots.insert(host.homePath(entry.substr(2)));
        else
            roots.insert(host.path(entry));
    }
    if (auto cache = PathUtilities::darwinUserCacheDir(host)) roots.insert(*cache);
    if (auto temp = PathUtilities::darwinUserTempDir(host)) roots.insert(*temp);
    const std::string userLibrary = host.homePath("Library");
    for (std::string_view name : kUserLibraryRoots)
        roots.insert(userLibrary + "/" + std::string(name));
    for (std::string_view entry : kSystemRoots) roots.insert(host.path(entry));
    return roots;
}

namespace places {

std::optional<std::string> FolderResolver::realPath(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    if (path == "/") return path;
    if (auto known = resolved_.find(path); known != resolved_.end()) return known->second;

    std::optional<std::string> result;
    if (auto parent = realPath(text::deletingLastPathComponent(path))) {
        std::string candidate = joined(*parent, {text::lastPathComponent(path)}, 0);
        struct stat status {};
        if (::lstat(candidate.c_str(), &status) == 0) {
            if (!S_ISLNK(status.st_mode)) {
                result = std::move(candidate);
            } else if (char* real = ::realpath(candidate.c_str(), nullptr)) {
                result = real;
                std::free(real);
            }
        }
    }
    resolved_.emplace(path, result);
    return result;
}

std::string FolderResolver::physicalForm(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return path;
    const std::vector<std::string> parts = text::pathComponents(path);
    if (parts.empty()) return "/";
    // The deepest folder that exists decides where the rest lies.
    std::string folder = "/";
    std::string real = "/";
    std::size_t next = 0;
    for (; next + 1 < parts.size(); ++next) {
        folder = joined(folder, {parts[next]}, 0);
        auto resolved = realPath(folder);
        if (!resolved) break;
        real = std::move(*resolved);
    }
    return joined(real, parts, next);
}

Spellings spellingsOf(FolderResolver& resolver, const std::string& path) {
    return {text::caselessForm(path), text::caselessForm(resolver.physicalForm(path))};
}

std::unordered_set<std::string> protectedRootSpellings(const Host& host, FolderResolver& resolver) {
    std::unordered_set<std::string> spellings;
    for (const auto& root : protectedRoots(host)) {
        spellings.insert(text::caselessForm(root));
        spellings.insert(text::caselessForm(resolver.physicalForm(root)));
        // A protected folder that is itself a link protects where it leads.
        if (auto real = resolver.realPath(root)) spellings.insert(text::caselessForm(*real));
    }
    return spellings;
}

bool matchesAny(const Spellings& place, const std::unordered_set<std::string>& spellings) {
    return spellings.contains(place.written) || spellings.contains(place.physical);
}

bool liesInCloudStore(const Spellings& place) {
    static const std::vector<std::string> fragments = [] {
        std::vector<std::string> caseless;
        for (std::string_view fragment : kCloudStoreFragments)
            caseless.push_back(text::caselessForm(fragment));
        return caseless;
    }();
    for (const auto& fragment : fragments)
        if (place.written.find(fragment) != std::string::npos ||
            place.physical.find(fragment) != std::string::npos)
            return true;
    return false;
}

bool liesInsideSimulatedMac(const Host& host, FolderResolver& resolver, const std::string& path) {
    // Where the item really lies decides: a link on the way may lead out of the
    // Mac, and a link to the Mac's root (a root given through an alias) into it.
    const std::string realRoot = resolver.realPath(host.root).value_or(host.root);
    return text::isAtOrBelow(resolver.physicalForm(path), realRoot);
}

bool namesSimulatedMacRoot(const Host& host, FolderResolver& resolver, const Spellings& place) {
    if (!host.isSimulated()) return false;
    const std::string realRoot = resolver.realPath(host.root).value_or(host.root);
    return place.written == text::caselessForm(host.root) ||
           place.physical == text::caselessForm(realRoot);
}

namespace {

// At any depth: the system's, never an application's.
constexpr std::string_view kSystemsOwnFolders[] = {
    "/System",
    "/usr/bin",
    "/usr/sbin",
    "/usr/lib",
    "/usr/libexec",
    "/usr/share",
    "/bin",
    "/sbin",
    "/private/etc",
    "/etc",
    "/private/var/db",
    "/var/db",
    "/private/var/root",
    "/var/root",
    "/Library/Apple",
    "/dev",
    "/cores",
};

constexpr std::string_view kPrivilegedFolders[] = {
    "/Library/LaunchDaemons",    "/Library/LaunchAgents", "/Library/PrivilegedHelperTools",
    "/Library/Extensions",       "/Library/StartupItems", "/Library/Security",
    "/Library/SystemExtensions", "/Library/Filesystems",  "/Library/DriverExtensions",
};

bool isAtOrBelow(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

std::string folderHolding(const Host& host, FolderResolver& resolver, const Spellings& place,
                          std::span<const std::string_view> folders) {
    for (std::string_view folder : folders) {
        const std::string onDisk = host.path(folder);
        for (const std::string& form :
             {text::caselessForm(onDisk), text::caselessForm(resolver.physicalForm(onDisk))})
            if (isAtOrBelow(place.written, form) || isAtOrBelow(place.physical, form))
                return std::string(folder);
    }
    return {};
}

}  // namespace

std::string systemsOwnFolderHolding(const Host& host, FolderResolver& resolver,
                                    const Spellings& place) {
    return folderHolding(host, resolver, place, kSystemsOwnFolders);
}

std::string privilegedFolderHolding(const Host& host, FolderResolver& resolver,
                                    const Spellings& place) {
    return folderHolding(host, resolver, place, kPrivilegedFolders);
}

}  // namespace places

}  // namespace tarnwick::PathSafety
