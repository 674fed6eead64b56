#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace tarnwick::testing {

// One item of a tree as a snapshot records it.
struct TreeEntry {
    enum class Kind { file, folder, symlink, other };
    Kind kind = Kind::other;
    unsigned mode = 0;  // permission bits, set-id and sticky bits included
    uid_t owner = 0;
    gid_t group = 0;
    std::string linkTarget;         // symbolic links
    std::uint64_t contentHash = 0;  // regular files
    std::int64_t size = 0;          // regular files

    bool operator==(const TreeEntry&) const = default;
};

// Every item below a folder (symbolic links are recorded, never followed), keyed
// by its path relative to that folder. Compare the whole tree before and after
// an operation: build the expected tree from the earlier snapshot with the
// changes the operation should make, then name every difference.
class TreeSnapshot {
  public:
    static TreeSnapshot take(const std::string& root);

    const std::map<std::string, TreeEntry>& entries() const { return entries_; }
    bool contains(const std::string& relative) const { return entries_.contains(relative); }
    const TreeEntry& at(const std::string& relative) const { return entries_.at(relative); }

    // The item at `from` and everything below it, found at `to` instead.
    TreeSnapshot withMoved(const std::string& from, const std::string& to) const;
    // The item at `relative` and everything below it gone.
    TreeSnapshot withRemoved(const std::string& relative) const;
    // The item at `relative` replaced (or added) as given.
    TreeSnapshot withEntry(const std::string& relative, const TreeEntry& entry) const;
    // Every item at or below `relative` owned by `owner`:`group`.
    TreeSnapshot withOwner(const std::string& relative, uid_t owner, gid_t group) const;

    // Empty when equal; otherwise one line per difference of `actual` from
    // `expected`: "moved A -> B", "missing A", "unexpected B", "changed C: …".
    static std::string differences(const TreeSnapshot& expected, const TreeSnapshot& actual);

  private:
    std::map<std::string, TreeEntry> entries_;
};

}  // namespace tarnwick::testing
