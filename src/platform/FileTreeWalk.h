#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// What the traversal reports for one entry; the cases of fts's fts_info.
enum class TreeEntryKind {
    directory,            // FTS_D, before its contents
    directoryPostOrder,   // FTS_DP, after its contents
    unreadableDirectory,  // FTS_DNR, reported after `directory` when it cannot be listed
    directoryCycle,       // FTS_DC
    file,                 // FTS_F
    symlink,              // FTS_SL
    danglingSymlink,      // FTS_SLNONE
    other,                // FTS_DEFAULT: pipes, sockets, devices
    noStatus,             // FTS_NS
    error,                // FTS_ERR
};

struct TreeEntry {
    TreeEntryKind kind;
    std::string_view path;      // valid during the visit only
    const struct stat* status;  // null when the entry has no status
};

enum class WalkStep { proceed, stop };

// The platform's file-hierarchy traversal with fts's FTS_PHYSICAL | FTS_NOCHDIR
// | FTS_XDEV and no ordering: symbolic links are reported, never followed; the
// working directory never changes, so walks may run on several threads; a
// folder on another file system than the root is reported but not entered.
// Each entry's status comes from the walk itself. False when the walk could
// not be set up (an empty path); a root without status is reported as
// `noStatus`.
bool walkPhysicalTree(const std::string& root,
                      const std::function<WalkStep(const TreeEntry&)>& visit);

}  // namespace tarnwick::platform
