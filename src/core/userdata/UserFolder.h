#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Host.h"
#include "platform/NoFollowFolders.h"

// Tarnwick's own folder in the user's home: the only place it keeps anything
// (the removal history and the places the user keeps). Every folder below the
// home is opened without following links and every file is reached relative
// to it, so a link planted there cannot send a write or a read elsewhere.
namespace tarnwick::UserData {

inline constexpr std::string_view kTarnwickFolder = "Library/Application Support/Tarnwick";

struct OpenedFolder {
    platform::FolderDescriptor folder;
    std::string path;   // on disk, for messages and for reading
    std::string error;  // empty when `folder` is open
};

// Tarnwick's folder, or `subfolder` of it ("History"), below the host's home.
// With `create`, missing folders are made (only the owner may enter them);
// without it, a missing folder is an error with `missing` set.
OpenedFolder openTarnwickFolder(const Host& host, std::string_view subfolder, bool create,
                                bool* missing = nullptr);

// Writes `content` to `name` in `folder` in one step: a hidden temporary file
// is written and flushed, then renamed to `name`. With `replace` false an
// existing `name` is left alone and the call fails with EEXIST. Returns 0 or
// an errno value; nothing half-written is ever left under `name`.
int writeFileAtomically(int folder, const std::string& name, const std::string& content,
                        bool replace);

// The content of `name` in the opened folder at `folderPath`: a regular file
// of the current user (never a link), at most `maxBytes`; otherwise why it
// was not read ("it is a symbolic link, which is not followed").
struct FileProblem {
    std::string reason;
};
std::variant<std::string, FileProblem> readOwnFile(int folder, const std::string& folderPath,
                                                   const std::string& name, std::size_t maxBytes);

// The names in the folder, hidden ones (temporary files) left out, sorted.
std::vector<std::string> visibleNames(int folder);

}  // namespace tarnwick::UserData
