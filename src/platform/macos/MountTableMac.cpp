#include <sys/mount.h>
#include <sys/param.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/MountTable.h"

namespace tarnwick::platform {

// getmntinfo keeps its table in one buffer shared by every thread; the _r_np
// form fills a buffer of the caller's own, which the caller frees.
std::optional<std::vector<std::string>> mountedFileSystemPaths() {
    std::vector<std::string> paths;
    struct statfs* table = nullptr;
    const int count = ::getmntinfo_r_np(&table, MNT_NOWAIT);
    for (int i = 0; i < count; ++i)
        if (table[i].f_mntonname[0] != '\0') paths.emplace_back(table[i].f_mntonname);
    ::free(table);
    if (paths.empty()) return std::nullopt;
    return paths;
}

}  // namespace tarnwick::platform
