#include <sys/mount.h>
#include <sys/param.h>

#include <optional>

#include "platform/MountTable.h"

namespace tarnwick::platform {

std::optional<std::vector<std::string>> mountedFileSystemPaths() {
    std::vector<std::string> paths;
    struct statfs* table = nullptr;
    const int count = ::getmntinfo(&table, MNT_NOWAIT);  // the buffer belongs to the system
    for (int i = 0; i < count; ++i)
        if (table[i].f_mntonname[0] != '\0') paths.emplace_back(table[i].f_mntonname);
    if (paths.empty()) return std::nullopt;
    return paths;
}

}  // namespace tarnwick::platform
