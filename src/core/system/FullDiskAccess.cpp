#include "core/system/FullDiskAccess.h"

#include "core/system/PathUtilities.h"

namespace tarnwick::PathUtilities {

namespace {

// Folders macOS 14 opens only to applications with Full Disk Access, whichever
// applications the user has; a container of an Apple application that every
// Mac has first.
constexpr const char* kGuardedFolders[] = {
    "Library/Containers/com.apple.stocks",
    "Library/Safari",
    "Library/Mail",
};

}  // namespace

std::optional<CoverageWarning> missingFullDiskAccess(const Host& host) {
    for (const char* relative : kGuardedFolders) {
        const std::string folder = host.homePath(relative);
        if (!isDirectory(folder)) continue;
        if (listDirectory(folder).warning) return CoverageWarning{folder, kFullDiskAccessReason};
    }
    return std::nullopt;
}

}  // namespace tarnwick::PathUtilities
