#pragma once

// How PathUtilities::diskSize adds sizes up, shared with walks that measure a
// tree while they look for other things in it.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/FileTreeWalk.h"

namespace tarnwick::PathUtilities {

// The allocated bytes of the entries one worker of a walk meets. A file with
// several names is kept apart by its (device, inode) key, so that the tallies
// of all workers of one walk count it once however many names of it they met.
class SizeTally {
  public:
    void add(platform::TreeEntryKind kind, const struct stat& status);
    // The size the tallies of one walk measured together.
    static std::int64_t combined(const std::vector<SizeTally>& tallies);

  private:
    struct InodeKey {
        std::uint64_t dev;
        std::uint64_t ino;
        bool operator==(const InodeKey&) const = default;
    };
    struct InodeKeyHash {
        std::size_t operator()(const InodeKey& key) const noexcept;
    };
    std::int64_t singlyLinked_ = 0;
    std::unordered_map<InodeKey, std::int64_t, InodeKeyHash> multiplyLinked_;
};

// `diskSize` with the number of threads that walk the tree (1 walks it on the
// calling thread alone). The result is the same for every worker count. With
// `maxEntries` the walk is always the single ordered one, since which entries
// fall under the limit depends on the order of the walk.
std::int64_t diskSize(const std::string& path, std::optional<std::int64_t> maxEntries,
                      std::size_t workers);

// A question asked of a tree's names while it is measured: does `notices` accept the
// name of an entry at most `depth` folders below the root (1: the root's own entries)?
// `notices` may be called from several threads at once.
struct NameCheck {
    int depth = 1;
    std::function<bool(std::string_view name)> notices;
};

struct CheckedSize {
    std::int64_t bytes = 0;
    bool noticed = false;
};

// `diskSize` of `path`, and the answer to `check` over the same walk. Folders within the
// depth that the walk does not enter (another volume, a loop) are listed for their names
// alone. Only a folder has names to check: a link to one is not followed.
CheckedSize diskSizeChecking(const std::string& path, std::size_t workers, const NameCheck& check);

}  // namespace tarnwick::PathUtilities
