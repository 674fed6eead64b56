#pragma once

#include <string>
#include <utility>

#include "platform/EffectPermit.h"

namespace tarnwick::platform {

// An owned descriptor of an open folder.
class FolderDescriptor {
  public:
    FolderDescriptor() = default;
    explicit FolderDescriptor(int fd) : fd_(fd) {}
    FolderDescriptor(FolderDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FolderDescriptor& operator=(FolderDescriptor&& other) noexcept;
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;
    ~FolderDescriptor();
    int get() const { return fd_; }
    // Hands the descriptor over to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Opens the folder at the absolute `path` one component at a time without
// following any symbolic link; a link anywhere on the way fails with ELOOP or
// ENOTDIR. Sets `error` (an errno value) on failure.
FolderDescriptor openFolderWithoutLinks(const std::string& path, int& error);

// Like openFolderWithoutLinks, but every folder is opened for searching only
// (O_SEARCH where the system has it, O_PATH on Linux): enough to look names up,
// create and rename them inside it, never to list it. macOS refuses listing
// the Trash to a process without Full Disk Access.
FolderDescriptor openFolderForSearchWithoutLinks(const std::string& path, int& error);

// The flags that open a folder for searching only, without following a link.
int searchOnlyFolderFlags();

// The path by which the system knows the open folder now (wherever it was
// moved since it was opened); empty when the system cannot tell.
std::string pathOfOpenFolder(int folder);

// Opens the folder at `path` however long the path is: a path beyond the
// system's limit is opened piece by piece, each piece relative to the folder
// the one before it opened. A final link is never followed. Sets `error` (an
// errno value) on failure.
FolderDescriptor openFolderAtAnyLength(const std::string& path, int& error);

// Whether `relative` (plain components: no empty, "." or ".." one) names something
// that exists below the folder `folder` reached through no symbolic link, and is no
// link itself. False when it does not, or when the system cannot tell in one step.
bool existsBelowWithoutLinks(const std::string& folder, const std::string& relative);

// Renames `fromName` in `fromFolder` to `toName` in `toFolder` only when nothing
// exists at the destination (the check and the rename are one step). Returns 0
// or the errno value (EEXIST when the destination is taken).
int renameWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder,
                           const std::string& toName);

}  // namespace tarnwick::platform
