// A folder listed through a DIR stream on the opened descriptor; each status
// is taken relative to it, never by full path.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

bool readFolder(const std::string& path, const FolderIdentity* expected,
                const std::function<void(const FolderEntry&)>& visit) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    int error = 0;
    FolderDescriptor folder = openFolderAtAnyLength(path, error);
    if (!folder) return false;
    if (expected) {
        struct stat self {};
        if (::fstat(folder.get(), &self) != 0 ||
            static_cast<std::uint64_t>(self.st_dev) != expected->device ||
            static_cast<std::uint64_t>(self.st_ino) != expected->inode)
            return false;
    }
    const int fd = folder.get();
    DIR* dir = ::fdopendir(fd);
    if (!dir) return false;
    folder.release();  // the stream owns it now
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        struct stat status {};
        if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
            visit({name, kindOf(status), &status});
        else
            visit({name, TreeEntryKind::noStatus, nullptr});
    }
    ::closedir(dir);
    return true;
}

}  // namespace tarnwick::platform
