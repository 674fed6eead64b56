#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/NoFollowFolders.h"

namespace tarnwick::platform {
namespace {

// Whether `folder` is the folder `name` in `parent` or lies below it: a folder
// moved into itself, the one other reason the kernel answers EINVAL here.
bool liesInsideItem(int folder, int parent, const std::string& name) {
    struct stat item {};
    if (::fstatat(parent, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(item.st_mode))
        return false;
    int current = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    bool inside = false;
    for (int depth = 0; current >= 0 && depth < 4096; ++depth) {
        struct stat here {};
        if (::fstat(current, &here) != 0) break;
        if (here.st_dev == item.st_dev && here.st_ino == item.st_ino) {
            inside = true;
            break;
        }
        const int up = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat above {};
        const bool atTop = up < 0 || ::fstat(up, &above) != 0 ||
                           (above.st_dev == here.st_dev && above.st_ino == here.st_ino);
        ::close(current);
        current = up;
        if (atTop) break;
    }
    if (current >= 0) ::close(current);
    return inside;
}

}  // namespace

// Linux answers EINVAL, not ENOTSUP, where the file system has no rename
// without replacing; it is reported as ENOTSUP like macOS's answer, so the
// caller refuses the move instead of retrying it some other way.
int renameWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder,
                           const std::string& toName) {
    if (::syscall(SYS_renameat2, fromFolder, fromName.c_str(), toFolder, toName.c_str(),
                  RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error == EINVAL && !liesInsideItem(toFolder, fromFolder, fromName)) return ENOTSUP;
    return error;
}

}  // namespace tarnwick::platform
