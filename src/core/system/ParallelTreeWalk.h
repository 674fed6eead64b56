#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/FileTreeWalk.h"

namespace tarnwick {

// One entry of a folder that a parallel walk lists.
struct WalkedEntry {
    std::string_view folder;  // the listed folder's path, as the walk formed it
    std::string_view name;
    // directory, directoryCycle (an ancestor met again), file, symlink, other, noStatus
    platform::TreeEntryKind kind;
    const struct stat* status;  // null for noStatus
    // A directory that the walk lists as well: on the root's volume and not a loop.
    bool entered = false;
};

// The number of threads that walk one tree unless a caller says otherwise:
// the machine's cores.
std::size_t defaultTreeWalkWorkers();

// `folder` joined with `name` exactly as the walk forms the paths it lists
// (text::joinPath: no second slash after a folder that ends with one).
std::string joinedWalkPath(std::string_view folder, std::string_view name);

using WalkVisitor = std::function<void(std::size_t worker, const WalkedEntry&)>;

// Lists the directory `root` (whose link-level status is `rootStatus`) and
// every folder below it on the root's volume, physically (links reported,
// never followed; loops not entered), with up to `workers` threads, and calls
// `visit` for every entry of every listed folder; the root itself is not
// reported. `worker` is below `workers`, and calls with the same worker index
// never overlap, so each worker can collect into its own slot. The order of
// calls is not fixed: results must not depend on it. Folders that cannot be
// listed are skipped silently. A small tree is walked by the calling thread
// alone. An exception from `visit` stops the walk and is rethrown.
void walkTreeInParallel(const std::string& root, const struct stat& rootStatus, std::size_t workers,
                        const WalkVisitor& visit);

}  // namespace tarnwick
