// Lists a folder with getdents64 into one large buffer and takes each status
// with fstatat relative to the open folder, as du does: no DIR stream, and the
// kernel never looks a full path up again.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/FolderReader.h"
#include "platform/NoFollowFolders.h"

namespace tarnwick::platform {
namespace {

TreeEntryKind kindOf(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return TreeEntryKind::directory;
    if (S_ISLNK(status.st_mode)) return TreeEntryKind::symlink;
    if (S_ISREG(status.st_mode)) return TreeEntryKind::file;
    return TreeEntryKind::other;
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

bool readFolder(const std::string& path, const FolderIdentity* expected,
                const std::function<void(const FolderEntry&)>& visit) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    int error = 0;
    const FolderDescriptor folder = openFolderAtAnyLength(path, error);
    if (!folder) return false;
    const int fd = folder.get();
    if (expected) {
        struct stat self {};
        if (::fstat(fd, &self) != 0 ||
            static_cast<std::uint64_t>(self.st_dev) != expected->device ||
            static_cast<std::uint64_t>(self.st_ino) != expected->inode)
            return false;
    }
    alignas(struct dirent64) char buffer[64 * 1024];
    bool listed = false;
    for (;;) {
        const ssize_t count = ::getdents64(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) break;  // the entries already reported stand
        listed = true;
        if (count == 0) break;
        for (ssize_t offset = 0; offset < count;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (isDotOrDotDot(name)) continue;
            struct stat status {};
            if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                visit({name, kindOf(status), &status});
            else
                visit({name, TreeEntryKind::noStatus, nullptr});
        }
    }
    return listed;
}

}  // namespace tarnwick::platform
