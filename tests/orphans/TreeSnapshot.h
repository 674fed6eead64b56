#pragma once

#include <map>
#include <string>

namespace tarnwick::testing {

// Everything below a folder: per relative path its type, mode, owner, link
// target and a digest of its content. Two snapshots are equal exactly when
// nothing below the folder changed. (A small stand-in until the shared
// snapshot of the removal tests is available.)
class OrphanTreeSnapshot {
  public:
    explicit OrphanTreeSnapshot(const std::string& root);
    bool operator==(const OrphanTreeSnapshot&) const = default;
    // The paths whose entries differ, for a readable failure.
    std::string differences(const OrphanTreeSnapshot& other) const;
    std::size_t size() const { return entries_.size(); }

  private:
    std::map<std::string, std::string> entries_;
};

}  // namespace tarnwick::testing
