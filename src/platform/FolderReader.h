#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/FileTreeWalk.h"

namespace tarnwick::platform {

// One entry of a folder with its link-level status.
struct FolderEntry {
    std::string_view name;      // valid during the visit only
    TreeEntryKind kind;         // directory, file, symlink, other, or noStatus
    const struct stat* status;  // null when the status could not be taken
};

// Which folder a listing must find: the identity its parent's listing saw.
struct FolderIdentity {
    std::uint64_t device;
    std::uint64_t inode;
};

// Lists the folder at `path` without following a final symbolic link and
// takes each entry's status relative to the open folder, never by its full
// path. With `expected`, a folder that is no longer that one (replaced since
// it was seen) counts as unreadable. False when the folder cannot be opened
// or listed; a listing that fails midway ends after the entries already seen.
// "." and ".." are never reported. Safe to call from several threads.
bool readFolder(const std::string& path, const FolderIdentity* expected,
                const std::function<void(const FolderEntry&)>& visit);

}  // namespace tarnwick::platform
