#include <fts.h>

#include "platform/FileTreeWalk.h"

namespace tarnwick::platform {
namespace {

TreeEntryKind kindOf(int info) {
    switch (info) {
        case FTS_D:
            return TreeEntryKind::directory;
        case FTS_DP:
            return TreeEntryKind::directoryPostOrder;
        case FTS_DNR:
            return TreeEntryKind::unreadableDirectory;
        case FTS_DC:
            return TreeEntryKind::directoryCycle;
        case FTS_F:
            return TreeEntryKind::file;
        case FTS_SL:
            return TreeEntryKind::symlink;
        case FTS_SLNONE:
            return TreeEntryKind::danglingSymlink;
        case FTS_NS:
            return TreeEntryKind::noStatus;
        case FTS_ERR:
            return TreeEntryKind::error;
        case FTS_DEFAULT:
            return TreeEntryKind::other;
        default:
            return TreeEntryKind::noStatus;  // FTS_NSOK and the like carry no status
    }
}

}  // namespace

bool walkPhysicalTree(const std::string& root,
                      const std::function<WalkStep(const TreeEntry&)>& visit) {
    if (root.empty()) return false;
    std::string copy = root;  // fts takes mutable strings
    char* roots[] = {copy.data(), nullptr};
    FTS* walk = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
    if (!walk) return false;
    while (FTSENT* entry = ::fts_read(walk)) {
        const TreeEntryKind kind = kindOf(entry->fts_info);
        const bool hasStatus = kind != TreeEntryKind::noStatus && kind != TreeEntryKind::error;
        const TreeEntry visited{
            kind, {entry->fts_path, entry->fts_pathlen}, hasStatus ? entry->fts_statp : nullptr};
        if (visit(visited) == WalkStep::stop) break;
    }
    ::fts_close(walk);
    return true;
}

}  // namespace tarnwick::platform
