/*
 * Measures the disk space a path takes, either by a parallel walk that fills one SizeTally per
 * worker or, when an entry limit is given, by a single ordered walk. Each tally sums files with
 * one name directly and keeps files with several names by their (device, inode) key. combined
 * merges those keys, so a file met through several names, by one worker or by several, counts
 * once. diskSizeChecking runs the same parallel walk while applying a NameCheck to names within
 * its depth, then lists the folders it did not enter once the walk is over.
 */
#include "core/system/DiskSize.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/system/ParallelTreeWalk.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::PathUtilities {
namespace {

std::int64_t allocatedOrLogical(const struct stat& status) {
    // st_blocks counts 512-byte units, so 8 blocks give 4096 bytes; an entry with no blocks falls
    // back to its logical size.
    if (status.st_blocks > 0) return static_cast<std::int64_t>(status.st_blocks) * 512;
    return static_cast<std::int64_t>(status.st_size);
}

// How many folders below `root` an entry of the listed `folder` lies (1: the root's own),
// for folders the walk formed by joining names to the root.
int depthBelow(std::string_view root, std::string_view folder) {
    // Entries of the root report the root itself as their folder, which gives depth 1.
    if (folder.size() <= root.size()) return 1;
    const std::size_t rest = root.ends_with('/') ? root.size() : root.size() + 1;
    // Root "/a" with folder "/a/b/c": rest is 3, "b/c" holds one slash, so its entries lie 3
    // below; a root ending in a slash skips no extra character.
    return 2 + static_cast<int>(std::count(folder.begin() + static_cast<std::ptrdiff_t>(rest),
                                           folder.end(), '/'));
}

// Whether `check` notices a name in a folder that a walk did not enter, `levels` deep
// (1: the folder's own entries).
bool noticesInUnentered(const std::string& folder, int levels, const NameCheck& check) {
    for (const std::string& name : listDirectory(folder).entries) {
        if (check.notices(name)) return true;
        const std::string inner = text::joinPath(folder, name);
        // Each level down spends one of `levels`, and the search stops at the first name noticed.
        if (levels > 1 && isDirectory(inner) && noticesInUnentered(inner, levels - 1, check))
            return true;
    }
    return false;
}

// The ordered walk that stops once more than `maxEntries` entries were met.
std::int64_t limitedDiskSize(const std::string& path, std::int64_t maxEntries) {
    using platform::TreeEntryKind;
    SizeTally tally;
    std::int64_t entries = 0;
    // Entries of these four kinds never count against the limit; only the others do.
    const bool walked = platform::walkPhysicalTree(path, [&](const platform::TreeEntry& entry) {
        switch (entry.kind) {
            case TreeEntryKind::unreadableDirectory:
            case TreeEntryKind::directoryPostOrder:
            case TreeEntryKind::error:
            case TreeEntryKind::noStatus:
                return platform::WalkStep::proceed;
            default:
                break;
        }
        // With maxEntries 3, the fourth counted entry stops the walk.
        if (++entries > maxEntries) return platform::WalkStep::stop;
        if (entry.status) tally.add(entry.kind, *entry.status);
        return platform::WalkStep::proceed;
    });
    // Any walk that walkPhysicalTree does not report as complete yields 0 rather than a partial
    // sum.
    return walked ? SizeTally::combined({tally}) : 0;
}

}  // namespace

std::size_t SizeTally::InodeKeyHash::operator()(const InodeKey& key) const noexcept {
    return std::hash<std::uint64_t>{}(key.ino * 0x9e3779b97f4a7c15ULL ^ key.dev);
}

void SizeTally::add(platform::TreeEntryKind kind, const struct stat& status) {
    using platform::TreeEntryKind;
    switch (kind) {
        case TreeEntryKind::file:
        case TreeEntryKind::other:
            // Only a file with several names can be met twice in one walk.
            if (status.st_nlink >= 2)
                multiplyLinked_.try_emplace({static_cast<std::uint64_t>(status.st_dev),
                                             static_cast<std::uint64_t>(status.st_ino)},
                                            allocatedOrLogical(status));
            else
                singlyLinked_ += allocatedOrLogical(status);
            break;
        case TreeEntryKind::symlink:
        case TreeEntryKind::danglingSymlink:
            // A link counts only the blocks it holds, never st_size, so a link stored without
            // blocks adds 0.
            singlyLinked_ += static_cast<std::int64_t>(status.st_blocks) * 512;
            break;
        default:
            break;  // folders add nothing of their own
    }
}

std::int64_t SizeTally::combined(const std::vector<SizeTally>& tallies) {
    std::int64_t total = 0;
    // A single tally's keys are already unique, so the merge map is skipped.
    if (tallies.size() == 1) {
        total = tallies.front().singlyLinked_;
        for (const auto& [_, bytes] : tallies.front().multiplyLinked_) total += bytes;
        return total;
    }
    std::unordered_map<InodeKey, std::int64_t, InodeKeyHash> once;
    for (const SizeTally& tally : tallies) {
        total += tally.singlyLinked_;
        // insert keeps the first entry per key, so an inode met by several workers is added once.
        once.insert(tally.multiplyLinked_.begin(), tally.multiplyLinked_.end());
    }
    for (const auto& [_, bytes] : once) total += bytes;
    return total;
}

std::int64_t diskSize(const std::string& path, std::optional<std::int64_t> maxEntries) {
    return diskSize(path, maxEntries, defaultTreeWalkWorkers());
}

std::int64_t diskSize(const std::string& path, std::optional<std::int64_t> maxEntries,
                      std::size_t workers) {
    // A path holding a NUL cannot reach lstat as a C string, so it measures 0, as an empty one
    // does.
    if (path.empty() || path.find('\0') != std::string::npos) return 0;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    // A link is measured by its own status and never followed.
    if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) return allocatedOrLogical(status);
    if (!S_ISDIR(status.st_mode)) return 0;
    // The limited walk runs on the calling thread and ignores `workers`.
    if (maxEntries) return limitedDiskSize(path, *maxEntries);

    std::vector<SizeTally> tallies(std::max<std::size_t>(workers, 1));
    walkTreeInParallel(path, status, tallies.size(),
                       [&](std::size_t worker, const WalkedEntry& entry) {
                           // Calls with the same worker index never overlap, so each tally is
                           // written without a lock.
                           if (entry.status) tallies[worker].add(entry.kind, *entry.status);
                       });
    return SizeTally::combined(tallies);
}

CheckedSize diskSizeChecking(const std::string& path, std::size_t workers, const NameCheck& check) {
    if (path.empty() || path.find('\0') != std::string::npos) return {};
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return {};
    // Anything but a folder has no names to check, so `noticed` stays false.
    if (!S_ISDIR(status.st_mode)) return {diskSize(path, std::nullopt, workers), false};

    std::atomic<bool> noticed{false};
    std::mutex unenteredLock;
    std::vector<std::pair<std::string, int>> unentered;  // and how many levels to check
    std::vector<SizeTally> tallies(std::max<std::size_t>(workers, 1));
    walkTreeInParallel(
        path, status, tallies.size(), [&](std::size_t worker, const WalkedEntry& entry) {
            if (entry.status) tallies[worker].add(entry.kind, *entry.status);
            // Once a name is noticed, sizes are still tallied but no more names are checked.
            if (noticed.load(std::memory_order_relaxed)) return;
            const int depth = depthBelow(path, entry.folder);
            if (depth > check.depth) return;
            if (check.notices(entry.name)) noticed = true;
            const bool folder = entry.kind == platform::TreeEntryKind::directory ||
                                entry.kind == platform::TreeEntryKind::directoryCycle;
            // A folder at depth 1 with check.depth 3 is queued with 2 levels: its own entries and
            // one level below them.
            if (folder && !entry.entered && depth < check.depth) {
                std::lock_guard lock(unenteredLock);
                unentered.emplace_back(joinedWalkPath(entry.folder, entry.name),
                                       check.depth - depth);
            }
        });
    // Runs after the walk on the calling thread and skips the rest once a name is noticed.
    for (const auto& [folder, levels] : unentered)
        if (!noticed && noticesInUnentered(folder, levels, check)) noticed = true;
    return {SizeTally::combined(tallies), noticed};
}

}  // namespace tarnwick::PathUtilities
