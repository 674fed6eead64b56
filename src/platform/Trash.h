#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "platform/EffectPermit.h"
#include "platform/Host.h"
#include "platform/PlatformError.h"

namespace tarnwick::platform {

// The Trash folder the system uses for an item at `path`: the home folder's
// ".Trash" for an item on the home folder's volume, the volume's
// ".Trashes/{uid}" otherwise. Absent when that folder does not exist (it is not
// created here) or, on a simulated Mac, when the volume begins outside the Mac.
std::optional<std::string> trashFolderFor(const Host& host, const std::string& path);
// The same for the user `user` (the one whose home the host names), for a
// step that runs with another user's rights on that user's behalf.
std::optional<std::string> trashFolderFor(const Host& host, const std::string& path, uid_t user);

// How moveItemToTrash names the item and whose Trash it uses.
struct TrashMove {
    std::optional<uid_t> user;  // the Trash of this user (default: the current one)
    std::string exactName;      // only this name in the Trash (default: a free name)
};

// Moves the item at `path` (a final symbolic link is moved itself) into its
// Trash folder under a free name, as the Finder would: the plain name, else
// "{base} {HH-mm-ss}.{ext}", else "{base} {HH-mm-ss}-{n}.{ext}". Returns the
// new location. The item is only ever renamed: nothing is copied across
// volumes and nothing at the destination is replaced. The folders on the way to
// the item and to the Trash are opened without following symbolic links (the
// system's own "/var", "/tmp" and "/etc" links are read as "/private/…"), so a
// folder swapped for a link after the caller checked the path cannot redirect
// the move. An item with a volume mounted at or below it is refused: emptying
// the Trash would wipe that volume. On a system that is not a Mac only a
// simulated Mac has a Trash.
[[nodiscard]] std::variant<std::string, PlatformError> moveItemToTrash(const EffectPermit& permit,
                                                                       const Host& host,
                                                                       const std::string& path,
                                                                       const TrashMove& how = {});

// The Trash folder that directly holds the item at `trashPath`, when that folder
// is the one the system uses for an item on that volume (the home's ".Trash" or
// the volume's ".Trashes/{uid}") and the way to it holds no symbolic link; the
// same folder, compared by identity, however the path spells it. Absent
// otherwise, and when nothing is at `trashPath`.
std::optional<std::string> trashFolderHolding(const Host& host, const std::string& trashPath);
std::optional<std::string> trashFolderHolding(const Host& host, const std::string& trashPath,
                                              uid_t user);

// What an item must still be when it leaves the Trash. With `verify`, the item
// is first renamed into a fresh folder only the caller may write, checked
// there (so nobody can swap it between the check and the move) and only then
// renamed to its original path; anything else goes back into the Trash.
struct PutBackCheck {
    std::optional<uid_t> user;  // the Trash of this user (default: the current one)
    bool verify = false;
    bool isFolder = false;         // the type the item must have
    std::optional<uid_t> owner;    // the owner it must have
    std::optional<unsigned> mode;  // its permission bits (07777)
};

// Moves the item at `trashPath` back to `originalPath`: only when it lies
// directly in its Trash folder (trashFolderHolding), only by a rename that never
// replaces anything at `originalPath`, with the folders on both ways opened
// without following links. Never copies, never creates a folder.
[[nodiscard]] std::optional<PlatformError> moveItemOutOfTrash(const EffectPermit& permit,
                                                              const Host& host,
                                                              const std::string& trashPath,
                                                              const std::string& originalPath,
                                                              const PutBackCheck& check = {});

// Removes the symbolic link at `path` itself, never what it points to, reached
// like moveItemToTrash without following links. Anything that is not a
// symbolic link at that moment is left in place: the link is renamed into a
// fresh folder only this user may write and examined there before it is
// unlinked, so a file swapped in for it is never deleted. Nothing when it was
// removed.
[[nodiscard]] std::optional<PlatformError> unlinkSymbolicLink(const EffectPermit& permit,
                                                              const Host& host,
                                                              const std::string& path);

// The longest name a file system of a Mac takes, in UTF-8 bytes.
inline constexpr std::size_t kMaxNameBytes = 255;

// "{base} {suffix}.{ext}" for a file name: the extension is what follows the
// last "." (none for a name whose only "." leads it); no trailing "." when the
// name has no extension. The base is shortened, at a character boundary, as
// far as the result must stay within kMaxNameBytes; an extension too long to
// leave room for any base is shortened with the base instead.
std::string trashNameVariant(const std::string& name, const std::string& suffix);

// At most `maxBytes` of the UTF-8 `text`, never ending inside a character.
std::string trimmedToBytes(const std::string& text, std::size_t maxBytes);

// Whether this system is a Mac, so the real host has a Trash to move into.
bool runningOnMac();

// The text of the refusal to remove anything from a system that is not a Mac.
inline constexpr const char* kNotAMacMessage =
    "This system is not a Mac: Tarnwick removes only from a Mac or from a simulated Mac "
    "(--root DIR)";

}  // namespace tarnwick::platform
