/*
 * Records what an item looks like right after it was moved into the Trash, so it can later be
 * recognised and put back. The record holds its type from a status query that does not follow
 * links, its disk size, owner, group and permission bits, and for an ".app" bundle the identifier
 * read from its Info.plist. itemTypeAt serves both the record and the folder check that comes
 * before the bundle is read.
 */
#include "core/remover/TrashedItems.h"

#include <sys/stat.h>

#include "core/inspector/AppInspector.h"
#include "core/plist/PropertyList.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::SafetyRemover {

std::optional<TrashedItemType> itemTypeAt(const std::string& path) {
    struct stat status {};
    // lstat reports a symlink as the link itself, not as its target; a failed query means nothing
    // is there.
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    if (S_ISREG(status.st_mode)) return TrashedItemType::file;
    if (S_ISDIR(status.st_mode)) return TrashedItemType::folder;
    if (S_ISLNK(status.st_mode)) return TrashedItemType::symlink;
    return TrashedItemType::other;
}

std::optional<std::string> bundleIdentifierFor(const Host& host, const std::string& originalPath,
                                               const std::string& path) {
    // The Trash may have renamed it ("Editor 14-03-09.app"); what it was decides.
    if (!text::asciiLowercased(text::lastPathComponent(originalPath)).ends_with(".app"))
        return std::nullopt;
    // A bundle that is now a symlink or a plain file yields no identifier, whatever its original
    // name; the name test above ignores case, so ".APP" also counts.
    if (itemTypeAt(path) != TrashedItemType::folder) return std::nullopt;
    const auto layout = AppInspector::resolveBundleLayout(host, path);
    if (!layout) return std::nullopt;
    const auto info = PropertyList::readFile(host, layout->infoPlistPath);
    if (!info) return std::nullopt;
    return info->root()["CFBundleIdentifier"].string();
}

std::optional<TrashedItem> describeTrashedItem(const Host& host, const std::string& originalPath,
                                               const std::string& trashPath) {
    const auto type = itemTypeAt(trashPath);
    struct stat status {};
    // A second lstat supplies ownership and mode; if the item vanished after the first query, no
    // record is made.
    if (!type || ::lstat(trashPath.c_str(), &status) != 0) return std::nullopt;
    // Masking the mode with 07777 keeps the permission, setuid, setgid and sticky bits and drops
    // the file-type bits.
    return TrashedItem{trashPath,
                       *type,
                       PathUtilities::diskSize(trashPath),
                       bundleIdentifierFor(host, originalPath, trashPath),
                       status.st_uid,
                       status.st_gid,
                       static_cast<std::uint32_t>(status.st_mode & 07777)};
}

}  // namespace tarnwick::SafetyRemover
