// fts with FTS_NOCHDIR takes each entry's status by its full path: glibc's
// makes the kernel walk every path again from the root, and macOS's reports
// entries deeper than its PATH_MAX (1024) without a status. This walk has fts's
// semantics but takes each status relative to the open folder, as du does,
// and opens folders beyond the limit piece by piece.
#include <cstdint>
#include <vector>

#include "platform/FileTreeWalk.h"
#include "platform/FolderReader.h"

namespace tarnwick::platform {
namespace {

struct Child {
    std::string name;
    struct stat status;
    TreeEntryKind kind;
};

TreeEntryKind kindOf(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return TreeEntryKind::directory;
    if (S_ISLNK(status.st_mode)) return TreeEntryKind::symlink;
    if (S_ISREG(status.st_mode)) return TreeEntryKind::file;
    return TreeEntryKind::other;
}

// Reads a whole folder and takes the status of every entry while it is open,
// so that no descriptor stays open across levels however deep the tree. A
// folder that is no longer the one its parent listed counts as unreadable.
bool readWholeFolder(const std::string& path, const struct stat& status,
                     std::vector<Child>& children) {
    const FolderIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                                  static_cast<std::uint64_t>(status.st_ino)};
    return readFolder(path, &identity, [&](const FolderEntry& entry) {
        Child& child = children.emplace_back();
        child.name = entry.name;
        child.kind = entry.kind;
        if (entry.status) child.status = *entry.status;
    });
}

struct Level {
    std::vector<Child> children;
    std::size_t next = 0;
    std::size_t pathLength;  // the folder's path length in the shared buffer
    struct stat status;
};

}  // namespace

bool walkPhysicalTree(const std::string& root,
                      const std::function<WalkStep(const TreeEntry&)>& visit) {
    if (root.empty()) return false;
    struct stat rootStatus {};
    if (::lstat(root.c_str(), &rootStatus) != 0) {
        visit({TreeEntryKind::noStatus, root, nullptr});
        return true;
    }
    const TreeEntryKind rootKind = kindOf(rootStatus);
    if (visit({rootKind, root, &rootStatus}) == WalkStep::stop ||
        rootKind != TreeEntryKind::directory)
        return true;

    std::string path = root;
    std::vector<Level> levels;
    // Enters the folder at `path`, or reports why it cannot be entered.
    auto enter = [&](const struct stat& status) -> WalkStep {
        std::vector<Child> children;
        if (!readWholeFolder(path, status, children))
            return visit({TreeEntryKind::unreadableDirectory, path, &status});
        Level& level = levels.emplace_back();
        level.children = std::move(children);
        level.status = status;
        // A path ending in a slash ("/" itself) gets no second one before a name.
        level.pathLength = path.size() - (path.back() == '/' ? 1 : 0);
        return WalkStep::proceed;
    };
    if (enter(rootStatus) == WalkStep::stop) return true;
    const dev_t rootDevice = rootStatus.st_dev;

    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.children.size()) {
            const std::size_t length = level.pathLength;
            const struct stat status = level.status;
            levels.pop_back();
            if (levels.empty())
                path = root;
            else
                path.resize(length);
            if (visit({TreeEntryKind::directoryPostOrder, path, &status}) == WalkStep::stop)
                return true;
            continue;
        }
        Child& child = level.children[level.next++];
        path.resize(level.pathLength);
        path += '/';
        path += child.name;
        const struct stat* status = child.kind == TreeEntryKind::noStatus ? nullptr : &child.status;

        if (child.kind == TreeEntryKind::directory) {
            for (const Level& ancestor : levels) {
                if (ancestor.status.st_dev == child.status.st_dev &&
                    ancestor.status.st_ino == child.status.st_ino) {
                    child.kind = TreeEntryKind::directoryCycle;
                    break;
                }
            }
        }
        if (visit({child.kind, path, status}) == WalkStep::stop) return true;
        if (child.kind != TreeEntryKind::directory) continue;

        if (child.status.st_dev != rootDevice) {
            // Another file system: reported, not entered.
            if (visit({TreeEntryKind::directoryPostOrder, path, status}) == WalkStep::stop)
                return true;
            continue;
        }
        const struct stat folderStatus = child.status;
        if (enter(folderStatus) == WalkStep::stop) return true;
    }
    return true;
}

}  // namespace tarnwick::platform
