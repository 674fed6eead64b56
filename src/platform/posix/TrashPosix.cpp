#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "platform/Formatters.h"
#include "platform/MountTable.h"
#include "platform/NoFollowFolders.h"
#include "platform/Trash.h"

namespace tarnwick::platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kMaxNumberedNames = 50;

struct PathParts {
    std::string parent;
    std::string name;
};

PathParts splitPath(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos) return {".", trimmed};
    return {slash == 0 ? "/" : trimmed.substr(0, slash), trimmed.substr(slash + 1)};
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool isAtOrBelow(const std::string& path, const std::string& folder) {
    if (folder == "/") return !path.empty() && path.front() == '/';
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

// The system's own links "/var", "/tmp" and "/etc" lead into "/private"; path
// standardisation writes them in their short form, so they are read back in
// the long form before folders are opened without following links.
std::string longForm(const Host& host, const std::string& path) {
    for (const char* link : {"/var", "/tmp", "/etc"}) {
        const std::string shortForm = host.path(link);
        if (isAtOrBelow(path, shortForm))
            return host.path(std::string("/private") + link) + path.substr(shortForm.size());
    }
    return path;
}

std::string quoted(const std::string& name) {
    return "\u201C" + name + "\u201D";
}

PlatformError moveError(const std::string& name, int error) {
    auto underlying = std::make_shared<const PlatformError>(posixError(error));
    if (error == EACCES || error == EPERM)
        return {kCocoaErrorDomain, 513,
                quoted(name) +
                    " couldn\u2019t be moved to the Trash because you don\u2019t have permission "
                    "to access it.",
                underlying};
    if (error == ENOENT)
        return {
            kCocoaErrorDomain, 4,
            quoted(name) + " couldn\u2019t be moved to the Trash because it doesn\u2019t exist.",
            underlying};
    return {kCocoaErrorDomain, 512,
            quoted(name) + " couldn\u2019t be moved to the Trash: " + underlying->description,
            underlying};
}

PlatformError refusal(const std::string& description, int error) {
    return {kCocoaErrorDomain, 512, description,
            std::make_shared<const PlatformError>(posixError(error))};
}

// A volume that cannot rename without replacing (exFAT, SMB and other file
// systems without exclusive renames on macOS) gets no rename at all: a plain
// rename there could replace what lies at the destination.
PlatformError noExclusiveRename(const std::string& path) {
    return refusal("Safety stop: the volume holding " + path +
                       " cannot rename without replacing, so nothing was moved",
                   ENOTSUP);
}

// Where an item on the device `device` goes: the home's Trash on the home's
// volume, else "{volume}/.Trashes/{uid}". Empty when the volume begins outside
// a simulated Mac (its Trash would lie outside the Mac).
struct TrashPlace {
    std::string folder;
    std::string volume;  // empty for the home's Trash
};

std::optional<TrashPlace> trashPlace(const Host& host, const std::string& path, dev_t device,
                                     uid_t user) {
    struct stat home {};
    if (::stat(longForm(host, host.home).c_str(), &home) == 0 && home.st_dev == device)
        return TrashPlace{host.homePath(".Trash"), {}};
    std::string volume = splitPath(path).parent;
    for (;;) {
        const std::string parent = splitPath(volume).parent;
        struct stat status {};
        if (parent == volume || ::lstat(longForm(host, parent).c_str(), &status) != 0 ||
            status.st_dev != device)
            break;
        volume = parent;
    }
    if (host.isSimulated() && !isAtOrBelow(volume, host.root)) return std::nullopt;
    return TrashPlace{joinPath(joinPath(volume, ".Trashes"), std::to_string(user)), volume};
}

// Opens `name` in `folder` as a folder for searching only, without following
// a link, making it with `mode` first when it is missing. A Trash folder is
// never listed: macOS refuses that without Full Disk Access, and a shared
// ".Trashes" (mode 1333) cannot be read by its users at all.
FolderDescriptor openOrMakeFolder(int folder, const char* name, mode_t mode, int& error) {
    const int searchOnly = searchOnlyFolderFlags();
    FolderDescriptor opened(::openat(folder, name, searchOnly));
    if (!opened && errno == ENOENT) {
        if (::mkdirat(folder, name, mode) == 0) {
            // The umask must not narrow a shared folder's mode.
            ::fchmodat(folder, name, mode, AT_SYMLINK_NOFOLLOW);
        } else if (errno != EEXIST) {
            error = errno;
            return {};
        }
        opened = FolderDescriptor(::openat(folder, name, searchOnly));
    }
    if (!opened) error = errno;
    return opened;
}

FolderDescriptor openTrash(const Host& host, const TrashPlace& place, uid_t user, int& error) {
    if (place.volume.empty()) {
        FolderDescriptor home = openFolderForSearchWithoutLinks(longForm(host, host.home), error);
        if (!home) return {};
        return openOrMakeFolder(home.get(), ".Trash", 0700, error);
    }
    FolderDescriptor volume = openFolderForSearchWithoutLinks(longForm(host, place.volume), error);
    if (!volume) return {};
    FolderDescriptor trashes = openOrMakeFolder(volume.get(), ".Trashes", 01333, error);
    if (!trashes) return {};
    return openOrMakeFolder(trashes.get(), std::to_string(user).c_str(), 0700, error);
}

bool sameFolder(int first, int second) {
    struct stat a {};
    struct stat b {};
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool namesNoItem(const PathParts& parts) {
    return parts.name.empty() || parts.name == "." || parts.name == ".." || parts.parent == ".";
}

// The folder holding the item at `trashPath`, opened without links, when it is
// the item's own Trash folder; `folder` is then that folder's path.
FolderDescriptor openHoldingTrash(const Host& host, const PathParts& parts, uid_t user,
                                  std::string& folder, int& error) {
    FolderDescriptor parent = openFolderForSearchWithoutLinks(longForm(host, parts.parent), error);
    if (!parent) return {};
    struct stat item {};
    if (::fstatat(parent.get(), parts.name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        return {};
    }
    const auto place = trashPlace(host, joinPath(parts.parent, parts.name), item.st_dev, user);
    if (!place) {
        error = EXDEV;
        return {};
    }
    FolderDescriptor trash = openFolderForSearchWithoutLinks(longForm(host, place->folder), error);
    if (!trash || !sameFolder(parent.get(), trash.get())) {
        if (!error) error = EPERM;
        return {};
    }
    folder = place->folder;
    return parent;
}

// Why the item `name` in the open `folder` must stay where it is for its
// mounts, or nothing: a volume carried into the Trash would be wiped when the
// Trash is emptied, and without the mount table or the folder's path that
// cannot be ruled out.
std::optional<std::string> mountRefusal(int folder, const std::string& name) {
    const auto mounts = mountedFileSystemPaths();
    const std::string folderPath = pathOfOpenFolder(folder);
    if (!mounts) return "Safety stop: the mount table could not be read";
    if (folderPath.empty()) return "Safety stop: the folder's place in the mount table is unknown";
    const std::string item = joinPath(folderPath, name);
    for (const auto& mount : *mounts)
        if (isAtOrBelow(mount, item))
            return "Safety stop: active volume mounted inside target (" + mount + ")";
    return std::nullopt;
}

std::string randomHex(int digits) {
    std::random_device device;
    std::string text;
    while (static_cast<int>(text.size()) < digits) {
        char buffer[9];
        std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(device()));
        text += buffer;
    }
    return text.substr(0, digits);
}

// A fresh folder in `parent` that only this user may write, named `prefix`
// and random letters; `error` is set when none could be made.
FolderDescriptor makeStagingFolder(int parent, const std::string& prefix, std::string& name,
                                   int& error) {
    for (int attempt = 0;; ++attempt) {
        name = prefix + randomHex(12);
        if (::mkdirat(parent, name.c_str(), 0700) == 0) break;
        if (errno != EEXIST || attempt == 3) {
            error = errno;
            return FolderDescriptor(-1);
        }
    }
    FolderDescriptor staging(::openat(parent, name.c_str(), kFolderFlags));
    struct stat status {};
    if (!staging || ::fstat(staging.get(), &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0) {
        error = staging ? EPERM : errno;
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
        return FolderDescriptor(-1);
    }
    return staging;
}

// Unlinking by name would delete whatever holds the name by then, so a file
// swapped in for the link since it was examined would be lost for good. The
// item is first renamed into a fresh folder that only this user may write,
// examined there, and unlinked only when it is a link; anything else goes back.
std::optional<PlatformError> unlinkIfStillALink(const EffectPermit&, int parent,
                                                const std::string& parentPath,
                                                const std::string& name) {
    std::string stagingName;
    int stagingError = 0;
    FolderDescriptor staging =
        makeStagingFolder(parent, ".tarnwick-unlink-", stagingName, stagingError);
    if (!staging) return posixError(stagingError);
    std::optional<PlatformError> outcome;
    if (const int moved = renameWithoutReplacing(parent, name, staging.get(), name); moved != 0) {
        outcome = posixError(moved);
    } else {
        struct stat item {};
        const bool isLink =
            ::fstatat(staging.get(), name.c_str(), &item, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(item.st_mode);
        if (isLink && ::unlinkat(staging.get(), name.c_str(), 0) != 0)
            outcome = posixError(errno);
        else if (!isLink && renameWithoutReplacing(staging.get(), name, parent, name) == 0)
            outcome = refusal("No longer a symbolic link; left in place", EINVAL);
        else if (!isLink)
            outcome =
                refusal("No longer a symbolic link, and its name was taken meanwhile; kept at " +
                            joinPath(joinPath(parentPath, stagingName), name),
                        EEXIST);
    }
    ::unlinkat(parent, stagingName.c_str(), AT_REMOVEDIR);  // stays while it holds the item
    return outcome;
}

std::optional<PlatformError> putBackError(int error) {
    if (error == 0) return std::nullopt;
    if (error == EEXIST)
        return refusal("Something is at the original path again; nothing was replaced", error);
    if (error == EXDEV)
        return refusal("Safety stop: the Trash and the original folder are on different volumes",
                       error);
    return posixError(error);
}

// Why the staged item is not the one that may go back; empty when it is.
std::string stagedItemRefusal(const struct stat& item, const PutBackCheck& check) {
    if (S_ISDIR(item.st_mode) != check.isFolder)
        return "No longer the item that was moved: its type changed";
    // Another name of the same file could be a system file linked into the Trash.
    if (!S_ISDIR(item.st_mode) && item.st_nlink != 1)
        return "Safety stop: the item has other names (hard links); left in the Trash";
    if (check.owner && item.st_uid != *check.owner)
        return "No longer the item that was moved: its owner is " + std::to_string(item.st_uid) +
               ", it was " + std::to_string(*check.owner);
    if (check.mode && (item.st_mode & 07777) != *check.mode)
        return "No longer the item that was moved: its permissions changed";
    return {};
}

// The item goes into a fresh folder only the caller may write, is checked
// there, and only then goes on to its original path; otherwise it goes back.
std::optional<PlatformError> putBackChecked(const EffectPermit&, int trash, const std::string& name,
                                            int parent, const std::string& originalName,
                                            const PutBackCheck& check) {
    std::string stagingName;
    int stagingError = 0;
    FolderDescriptor staging =
        makeStagingFolder(trash, ".tarnwick-put-back-", stagingName, stagingError);
    if (!staging) return posixError(stagingError);
    const std::string staged = "item";
    std::optional<PlatformError> outcome;
    if (const int moved = renameWithoutReplacing(trash, name, staging.get(), staged); moved != 0) {
        outcome = putBackError(moved);
    } else {
        struct stat item {};
        std::string refused =
            ::fstatat(staging.get(), staged.c_str(), &item, AT_SYMLINK_NOFOLLOW) == 0
                ? stagedItemRefusal(item, check)
                : std::string("The item vanished while it was put back");
        if (refused.empty()) {
            outcome =
                putBackError(renameWithoutReplacing(staging.get(), staged, parent, originalName));
        } else {
            outcome = refusal(refused, EPERM);
        }
        if (outcome && renameWithoutReplacing(staging.get(), staged, trash, name) != 0)
            outcome = refusal(outcome->description +
                                  "; its name in the Trash was taken meanwhile, "
                                  "so it stays in " +
                                  stagingName + " there",
                              EEXIST);
    }
    ::unlinkat(trash, stagingName.c_str(), AT_REMOVEDIR);  // stays while it holds the item
    return outcome;
}

}  // namespace

std::string trimmedToBytes(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Never end inside a multi-byte character: back up over continuation bytes
    // to the lead byte, which goes as well.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::optional<PlatformError> unlinkSymbolicLink(const EffectPermit& permit, const Host& host,
                                                const std::string& path) {
    if (!host.isSimulated() && !runningOnMac()) return refusal(kNotAMacMessage, ENOTSUP);
    const PathParts parts = splitPath(path);
    if (parts.name.empty() || parts.name == "." || parts.name == ".." || parts.parent == ".")
        return posixError(EINVAL);
    int error = 0;
    FolderDescriptor parent = openFolderWithoutLinks(longForm(host, parts.parent), error);
    if (!parent) {
        if (error == ELOOP || error == ENOTDIR)
            return refusal("Safety stop: a folder on the way to " + path +
                               " is a symbolic link or not a folder",
                           error);
        return posixError(error);
    }
    struct stat item {};
    if (::fstatat(parent.get(), parts.name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        return posixError(errno);
    if (!S_ISLNK(item.st_mode)) return refusal("No longer a symbolic link; left in place", EINVAL);
    return unlinkIfStillALink(permit, parent.get(), parts.parent, parts.name);
}

std::optional<std::string> trashFolderHolding(const Host& host, const std::string& trashPath) {
    return trashFolderHolding(host, trashPath, ::getuid());
}

std::optional<std::string> trashFolderHolding(const Host& host, const std::string& trashPath,
                                              uid_t user) {
    const PathParts parts = splitPath(trashPath);
    if (namesNoItem(parts)) return std::nullopt;
    std::string folder;
    int error = 0;
    if (!openHoldingTrash(host, parts, user, folder, error)) return std::nullopt;
    return folder;
}

std::optional<PlatformError> moveItemOutOfTrash(const EffectPermit& permit, const Host& host,
                                                const std::string& trashPath,
                                                const std::string& originalPath,
                                                const PutBackCheck& check) {
    if (!host.isSimulated() && !runningOnMac()) return refusal(kNotAMacMessage, ENOTSUP);
    const PathParts from = splitPath(trashPath);
    const PathParts to = splitPath(originalPath);
    if (namesNoItem(from) || namesNoItem(to)) return posixError(EINVAL);

    std::string folder;
    int error = 0;
    FolderDescriptor trash =
        openHoldingTrash(host, from, check.user.value_or(::getuid()), folder, error);
    if (!trash) {
        if (error == ENOENT) return refusal("No longer in the Trash: " + trashPath, error);
        return refusal("Safety stop: " + trashPath + " does not lie in a Trash folder", error);
    }
    FolderDescriptor parent = openFolderWithoutLinks(longForm(host, to.parent), error);
    if (!parent) {
        if (error == ENOENT)
            return refusal("The folder it was in no longer exists (" + to.parent + ")", error);
        if (error == ELOOP || error == ENOTDIR)
            return refusal("Safety stop: a folder on the way to " + originalPath +
                               " is a symbolic link or not a folder",
                           error);
        return posixError(error);
    }
    if (check.verify)
        return putBackChecked(permit, trash.get(), from.name, parent.get(), to.name, check);
    const int moved = renameWithoutReplacing(trash.get(), from.name, parent.get(), to.name);
    if (moved == ENOTSUP) return noExclusiveRename(trashPath);
    return putBackError(moved);
}

std::string trashNameVariant(const std::string& name, const std::string& suffix) {
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0 && dot + 1 != name.size();
    const std::string tail = " " + suffix + (hasExtension ? name.substr(dot) : std::string());
    const std::string base = hasExtension ? name.substr(0, dot) : name;
    // An extension too long to keep with the suffix goes with the base instead.
    if (hasExtension && tail.size() >= kMaxNameBytes)
        return trimmedToBytes(name, kMaxNameBytes - suffix.size() - 1) + " " + suffix;
    return trimmedToBytes(base, kMaxNameBytes - tail.size()) + tail;
}

std::optional<std::string> trashFolderFor(const Host& host, const std::string& path) {
    return trashFolderFor(host, path, ::getuid());
}

std::optional<std::string> trashFolderFor(const Host& host, const std::string& path, uid_t user) {
    struct stat item {};
    if (::lstat(longForm(host, path).c_str(), &item) != 0) return std::nullopt;
    auto place = trashPlace(host, path, item.st_dev, user);
    if (!place) return std::nullopt;
    struct stat folder {};
    if (::lstat(longForm(host, place->folder).c_str(), &folder) != 0) return std::nullopt;
    return place->folder;
}

std::variant<std::string, PlatformError> moveItemToTrash(const EffectPermit&, const Host& host,
                                                         const std::string& path,
                                                         const TrashMove& how) {
    const uid_t user = how.user.value_or(::getuid());
    if (!host.isSimulated() && !runningOnMac()) return refusal(kNotAMacMessage, ENOTSUP);
    const PathParts parts = splitPath(path);
    if (parts.name.empty() || parts.name == "." || parts.name == ".." || parts.parent == ".")
        return moveError(parts.name, EINVAL);

    int error = 0;
    FolderDescriptor parent = openFolderWithoutLinks(longForm(host, parts.parent), error);
    if (!parent) {
        if (error == ELOOP || error == ENOTDIR)
            return refusal("Safety stop: a folder on the way to " + path +
                               " is a symbolic link or not a folder",
                           error);
        return moveError(parts.name, error);
    }
    struct stat item {};
    if (::fstatat(parent.get(), parts.name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        return moveError(parts.name, errno);

    const auto place = trashPlace(host, path, item.st_dev, user);
    if (!place)
        return refusal("Safety stop: the volume holding " + path +
                           " begins outside the simulated Mac, so it has no Trash there",
                       EXDEV);
    FolderDescriptor trash = openTrash(host, *place, user, error);
    if (!trash && (error == ELOOP || error == ENOTDIR))
        return refusal("Safety stop: the Trash folder " + place->folder +
                           " or a folder on the way to it is a symbolic link or not a folder",
                       error);
    if (!trash && (error == EACCES || error == EPERM))
        return refusal("Tarnwick may not open the Trash folder " + place->folder +
                           ". Allow Tarnwick in System Settings \u203A Privacy & Security \u203A "
                           "Full Disk Access, then try again.",
                       error);
    if (!trash) return moveError(parts.name, error);
    struct stat trashStatus {};
    if (::fstat(trash.get(), &trashStatus) != 0) return moveError(parts.name, errno);
    if (trashStatus.st_dev != item.st_dev)
        return refusal("Safety stop: target and Trash are on different volumes", EXDEV);

    // Checked once more at the last moment: a volume may be mounted inside the
    // item since the caller validated it.
    if (auto why = mountRefusal(parent.get(), parts.name)) return refusal(*why, EBUSY);

    if (!how.exactName.empty()) {
        if (how.exactName.find('/') != std::string::npos || how.exactName == "." ||
            how.exactName == "..")
            return refusal("Safety stop: not a plain name in the Trash: " + how.exactName, EINVAL);
        const int result =
            renameWithoutReplacing(parent.get(), parts.name, trash.get(), how.exactName);
        if (result == 0) return joinPath(place->folder, how.exactName);
        if (result == EEXIST)
            return refusal("Safety stop: something already is at " +
                               joinPath(place->folder, how.exactName) + "; nothing was replaced",
                           result);
        return moveError(parts.name, result);
    }
    const std::string stamp = formatLocalTime(std::chrono::system_clock::now(), "HH-mm-ss");
    for (int attempt = 0; attempt <= kMaxNumberedNames + 1; ++attempt) {
        std::string candidate;
        if (attempt == 0)
            candidate = parts.name;
        else if (attempt == 1)
            candidate = trashNameVariant(parts.name, stamp);
        else if (attempt <= kMaxNumberedNames)
            candidate = trashNameVariant(parts.name, stamp + "-" + std::to_string(attempt));
        else
            candidate = trashNameVariant(parts.name, stamp + "-" + randomHex(8));
        const int result = renameWithoutReplacing(parent.get(), parts.name, trash.get(), candidate);
        if (result == 0) return joinPath(place->folder, candidate);
        if (result == ENOTSUP) return noExclusiveRename(path);
        if (result != EEXIST) return moveError(parts.name, result);
    }
    return moveError(parts.name, EEXIST);
}

}  // namespace tarnwick::platform
