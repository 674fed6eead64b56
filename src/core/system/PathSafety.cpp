#include "core/system/PathSafety.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>

#include "core/system/PathUtilities.h"
#include "core/system/ProtectedPlaces.h"
#include "core/text/TextUtilities.h"
#include "platform/MountTable.h"

namespace tarnwick::PathSafety {
namespace {

using namespace std::string_view_literals;

// Installer receipts of the system and of this application itself.
constexpr std::array kSystemReceiptPrefixes{
    "com.apple."sv, "apple."sv, "org.cups."sv, "org.swift."sv, "com.tarnwick."sv,
};

bool canListDirectory(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    bool ok = true;
    for (;;) {
        errno = 0;
        if (::readdir(dir)) continue;
        ok = errno == 0;
        break;
    }
    ::closedir(dir);
    return ok;
}

ValidationResult unsafe(std::string reason) {
    return {false, std::move(reason)};
}

}  // namespace

bool isThirdPartyWebKitDarwinCache(const Host& host, const std::string& path) {
    const std::string standardized = PathUtilities::standardizedPath(host, path);
    const std::string parent = text::deletingLastPathComponent(standardized);
    const std::string name = text::lastPathComponent(standardized);

    const auto cache = PathUtilities::darwinUserCacheDir(host);
    const auto temp = PathUtilities::darwinUserTempDir(host);
    if (!(cache && parent == *cache) && !(temp && parent == *temp)) return false;
    if (!name.starts_with("com.apple.WebKit.")) return false;
    const auto plus = name.find('+');
    if (plus == std::string::npos) return false;
    const std::string owner = text::asciiLowercased(std::string_view(name).substr(plus + 1));
    return !owner.empty() && !owner.starts_with("com.apple.") && !owner.starts_with("apple.") &&
           owner.find('.') != std::string::npos;
}

std::optional<std::vector<std::string>> activeMountPoints() {
    auto table = platform::mountedFileSystemPaths();
    if (!table) return std::nullopt;
    std::vector<std::string> mounts;
    for (auto& mount : *table)
        if (!mount.empty()) mounts.push_back(std::move(mount));
    return mounts;
}

ValidationResult validateForDeletion(const Host& host, const std::string& rawPath,
                                     bool allowUnreadableRootOwnedDir) {
    const std::string path = PathUtilities::standardizedPath(host, rawPath);
    places::FolderResolver resolver;
    const places::Spellings place = places::spellingsOf(resolver, path);
    // A simulated Mac's root is that Mac's "/".
    if (path.empty() || path == "/" || places::namesSimulatedMacRoot(host, resolver, place))
        return unsafe("Refusing empty or root path");
    // A relative path would be taken from wherever the caller happens to run.
    if (path.front() != '/') return unsafe("Refusing relative path: " + path);
    // A simulated Mac is a fence: nothing outside it is that Mac's to remove.
    if (host.isSimulated() && !places::liesInsideSimulatedMac(host, resolver, path))
        return unsafe("Refusing path outside the simulated Mac: " + path);
    if (places::matchesAny(place, places::protectedRootSpellings(host, resolver)))
        return unsafe("Refusing protected directory root: " + path);
    if (std::string folder = places::systemsOwnFolderHolding(host, resolver, place);
        !folder.empty())
        return unsafe("Refusing the system's own folder " + folder + ": " + path);

    const std::string name = text::lastPathComponent(path);
    const std::string lowerName = text::asciiLowercased(name);
    if ((lowerName.starts_with("com.apple.") || lowerName.starts_with("group.com.apple.")) &&
        !isThirdPartyWebKitDarwinCache(host, path))
        return unsafe("Refusing Apple system domain: " + name);

    if (places::liesInCloudStore(place)) return unsafe("Refusing cloud-sync store path: " + path);

    // Text holding a NUL names no file; the system would see a shorter path.
    struct stat status {};
    if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &status) != 0)
        return unsafe("Path does not exist: " + path);
    if (PathUtilities::isSIPProtected(path))
        return unsafe(
            "Protected by macOS System Integrity Protection (SIP — cleared automatically on "
            "reboot)");

    const std::string parent = text::deletingLastPathComponent(path);
    struct stat parentStatus {};
    if (parent.empty() || ::lstat(parent.c_str(), &parentStatus) != 0)
        return unsafe("Parent directory unreadable: " + parent);
    if (S_ISLNK(parentStatus.st_mode))
        return unsafe("Safety stop: parent directory is a symlink (" + parent + ")");
    if (status.st_dev != parentStatus.st_dev)
        return unsafe("Safety stop: target crosses a filesystem mount boundary");
    if (!S_ISDIR(status.st_mode)) return {true, "OK"};

    // The mount table names real paths; a target reached through a linked
    // ancestor (a Mac's /var, /tmp) is compared in its real form as well.
    std::vector<std::string> targets{path};
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        if (path != real) targets.emplace_back(real);
        std::free(real);
    }
    // Without the table a volume inside the target cannot be ruled out.
    const auto mounts = activeMountPoints();
    if (!mounts) return unsafe("Safety stop: the mount table could not be read");
    for (const auto& mount : *mounts) {
        for (const auto& target : targets) {
            const std::string prefix = target.ends_with('/') ? target : target + "/";
            if (mount == target || mount.starts_with(prefix))
                return unsafe("Safety stop: active volume mounted inside target (" + mount + ")");
        }
    }

    if (canListDirectory(path)) return {true, "OK"};
    if (allowUnreadableRootOwnedDir && status.st_uid == 0 && ::geteuid() != 0) return {true, "OK"};
    return unsafe("Safety stop: target directory is not readable/traversable");
}

bool isSafePkgReceiptID(std::string_view receiptID) {
    if (receiptID.empty() || receiptID.size() > 255) return false;
    // pkgutil would read a leading "-" as one of its options, not as the identifier.
    if (receiptID.front() == '-') return false;
    const std::string lower = text::asciiLowercased(receiptID);
    for (std::string_view prefix : kSystemReceiptPrefixes)
        if (lower.starts_with(prefix)) return false;
    for (char c : receiptID) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace tarnwick::PathSafety
