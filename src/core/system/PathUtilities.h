#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

namespace tarnwick::PathUtilities {

// The one path standardisation of the system: leading "~" expanded to the
// host's home, a leading "/private" (below the host's root) dropped when the
// rest exists, empty and "." components collapsed, ".." resolved against the
// file system in absolute paths, trailing "/" removed. Empty stays empty.
std::string standardizedPath(const Host& host, const std::string& path);

// Link-level type tests: a symbolic link is never followed.
bool isDirectory(const std::string& path);
bool isSymlink(const std::string& path);
bool isRegularFile(const std::string& path);
// Whether nothing is at `path` itself (a link counts as something); `error` is
// the errno of the look-up, 0 when something is there.
bool isAbsent(const std::string& path, int& error);

// Every symbolic link resolved; a leading "/private" dropped when the shorter
// path names the same item; components that do not exist stay unchanged.
std::string resolvedPath(const Host& host, const std::string& path);

// Whether `path`, every symbolic link resolved, lies inside the managed Mac:
// always on the real system, at or below the root on a simulated Mac. What a
// simulated Mac's links lead to outside its root counts as absent from it.
bool liesInsideHost(const Host& host, const std::string& path);
// Whether `path` is something below a simulated Mac's root as written, reached through
// no link: then it exists and lies inside the Mac, whatever links elsewhere do. False
// on the real system and wherever the answer needs links resolved.
bool existsPlainlyInsideHost(const Host& host, const std::string& path);

// Allocated size in bytes: a physical walk that never crosses into another
// file system and counts hard-linked files once. A large tree is walked by
// as many threads as the machine has cores (core/system/DiskSize.h); with
// `maxEntries`, the first entries of the one ordered walk count.
std::int64_t diskSize(const std::string& path,
                      std::optional<std::int64_t> maxEntries = std::nullopt);

struct DirectoryListing {
    std::vector<std::string> entries;
    std::optional<CoverageWarning> warning;
};
// Names in the platform's order; a folder that exists but cannot be listed
// gives a warning, a missing path or a non-folder gives neither.
DirectoryListing listDirectory(const std::string& path);

[[nodiscard]] std::optional<std::string> readSymlinkTarget(const std::string& path);

// The Darwin per-user cache and temporary folders of the host, resolved and
// standardised; absent where the host has none.
std::optional<std::string> darwinUserCacheDir(const Host& host);
std::optional<std::string> darwinUserTempDir(const Host& host);

bool isSIPProtected(const std::string& path);

}  // namespace tarnwick::PathUtilities
