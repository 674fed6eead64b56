#include "core/system/DiskSize.h"

#include "core/system/ParallelTreeWalk.h"
#include "core/system/PathUtilities.h"

namespace tarnwick::PathUtilities {
namespace {

std::int64_t allocatedOrLogical(const struct stat& status) {
    if (status.st_blocks > 0) return static_cast<std::int64_t>(status.st_blocks) * 512;
    return static_cast<std::int64_t>(status.st_size);
}

// The ordered walk that stops once more than `maxEntries` entries were met.
std::int64_t limitedDiskSize(const std::string& path, std::int64_t maxEntries) {
    using platform::TreeEntryKind;
    SizeTally tally;
    std::int64_t entries = 0;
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
        if (++entries > maxEntries) return platform::WalkStep::stop;
        if (entry.status) tally.add(entry.kind, *entry.status);
        return platform::WalkStep::proceed;
    });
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
            singlyLinked_ += static_cast<std::int64_t>(status.st_blocks) * 512;
            break;
        default:
            break;  // folders add nothing of their own
    }
}

std::int64_t SizeTally::combined(const std::vector<SizeTally>& tallies) {
    std::int64_t total = 0;
    if (tallies.size() == 1) {
        total = tallies.front().singlyLinked_;
        for (const auto& [_, bytes] : tallies.front().multiplyLinked_) total += bytes;
        return total;
    }
    std::unordered_map<InodeKey, std::int64_t, InodeKeyHash> once;
    for (const SizeTally& tally : tallies) {
        total += tally.singlyLinked_;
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
    if (path.empty() || path.find('\0') != std::string::npos) return 0;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) return allocatedOrLogical(status);
    if (!S_ISDIR(status.st_mode)) return 0;
    if (maxEntries) return limitedDiskSize(path, *maxEntries);

    std::vector<SizeTally> tallies(std::max<std::size_t>(workers, 1));
    walkTreeInParallel(path, status, tallies.size(),
                       [&](std::size_t worker, const WalkedEntry& entry) {
                           if (entry.status) tallies[worker].add(entry.kind, *entry.status);
                       });
    return SizeTally::combined(tallies);
}

}  // namespace tarnwick::PathUtilities
