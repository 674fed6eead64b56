#include "TreeSnapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "TestPlatform.h"

namespace tarnwick::testing {
namespace {

// Every item is reached relative to its open folder, so trees deeper than the
// system's path limit are recorded whole.
std::uint64_t hashFile(int folder, const std::string& name, const std::string& path) {
    std::uint64_t hash = 1469598103934665603ull;
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("TreeSnapshot: cannot read " + path);
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        for (ssize_t i = 0; i < n; ++i) {
            hash ^= static_cast<unsigned char>(buffer[i]);
            hash *= 1099511628211ull;
        }
    ::close(fd);
    return hash;
}

// Large files (the stand-in programs every Mac holds) are hashed once while their
// identity, size and both change times stay the same: any write or metadata change
// moves the change time, which no caller can set back.
using FileStamp = std::tuple<dev_t, ino_t, off_t, std::array<long long, 4>>;
constexpr off_t kRememberedFileBytes = 1 << 20;

std::uint64_t hashOf(int folder, const std::string& name, const std::string& path,
                     const struct stat& status) {
    if (status.st_size < kRememberedFileBytes) return hashFile(folder, name, path);
    static std::mutex lock;
    static std::map<FileStamp, std::uint64_t> remembered;
    const FileStamp stamp{status.st_dev, status.st_ino, status.st_size, fileChangeTimes(status)};
    {
        std::lock_guard guard(lock);
        if (const auto found = remembered.find(stamp); found != remembered.end())
            return found->second;
    }
    const std::uint64_t hash = hashFile(folder, name, path);
    std::lock_guard guard(lock);
    remembered[stamp] = hash;
    return hash;
}

void walk(int folder, const std::string& name, const std::string& relative,
          std::map<std::string, TreeEntry>& entries) {
    const std::string shown = relative.empty() ? name : relative;
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("TreeSnapshot: cannot examine " + shown);
    TreeEntry entry;
    entry.mode = status.st_mode & 07777;
    entry.owner = status.st_uid;
    entry.group = status.st_gid;
    if (S_ISREG(status.st_mode)) {
        entry.kind = TreeEntry::Kind::file;
        entry.size = status.st_size;
        entry.contentHash = hashOf(folder, name, shown, status);
    } else if (S_ISLNK(status.st_mode)) {
        entry.kind = TreeEntry::Kind::symlink;
        std::vector<char> target(static_cast<std::size_t>(status.st_size) + 256);
        const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (n >= 0) entry.linkTarget.assign(target.data(), static_cast<std::size_t>(n));
    } else if (S_ISDIR(status.st_mode)) {
        entry.kind = TreeEntry::Kind::folder;
    }
    if (!relative.empty()) entries[relative] = entry;
    if (entry.kind != TreeEntry::Kind::folder) return;
    const int inner =
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* listing = inner < 0 ? nullptr : ::fdopendir(inner);
    if (!listing) {
        if (inner >= 0) ::close(inner);
        throw std::runtime_error("TreeSnapshot: cannot list " + shown);
    }
    std::vector<std::string> names;
    while (dirent* item = ::readdir(listing)) {
        const std::string child = item->d_name;
        if (child != "." && child != "..") names.push_back(child);
    }
    try {
        for (const auto& child : names)
            walk(inner, child, relative.empty() ? child : relative + "/" + child, entries);
    } catch (...) {
        ::closedir(listing);
        throw;
    }
    ::closedir(listing);
}

bool isAtOrBelow(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

std::string describe(const TreeEntry& entry) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", entry.mode);
    std::string text;
    switch (entry.kind) {
        case TreeEntry::Kind::file:
            text = "file " + std::to_string(entry.size) + " bytes";
            break;
        case TreeEntry::Kind::folder:
            text = "folder";
            break;
        case TreeEntry::Kind::symlink:
            text = "link -> " + entry.linkTarget;
            break;
        case TreeEntry::Kind::other:
            text = "special file";
            break;
    }
    return text + ", mode " + mode + ", owner " + std::to_string(entry.owner) + ":" +
           std::to_string(entry.group);
}

}  // namespace

TreeSnapshot TreeSnapshot::take(const std::string& root) {
    TreeSnapshot snapshot;
    walk(AT_FDCWD, root, "", snapshot.entries_);
    return snapshot;
}

TreeSnapshot TreeSnapshot::withMoved(const std::string& from, const std::string& to) const {
    TreeSnapshot moved;
    for (const auto& [path, entry] : entries_) {
        if (isAtOrBelow(path, from))
            moved.entries_[to + path.substr(from.size())] = entry;
        else
            moved.entries_[path] = entry;
    }
    return moved;
}

TreeSnapshot TreeSnapshot::withRemoved(const std::string& relative) const {
    TreeSnapshot kept;
    for (const auto& [path, entry] : entries_)
        if (!isAtOrBelow(path, relative)) kept.entries_[path] = entry;
    return kept;
}

TreeSnapshot TreeSnapshot::withEntry(const std::string& relative, const TreeEntry& entry) const {
    TreeSnapshot changed = *this;
    changed.entries_[relative] = entry;
    return changed;
}

TreeSnapshot TreeSnapshot::withOwner(const std::string& relative, uid_t owner, gid_t group) const {
    TreeSnapshot changed = *this;
    for (auto& [path, entry] : changed.entries_)
        if (isAtOrBelow(path, relative)) {
            entry.owner = owner;
            entry.group = group;
        }
    return changed;
}

std::string TreeSnapshot::differences(const TreeSnapshot& expected, const TreeSnapshot& actual) {
    std::vector<std::string> missing, unexpected;
    std::string report;
    for (const auto& [path, entry] : expected.entries_) {
        auto found = actual.entries_.find(path);
        if (found == actual.entries_.end())
            missing.push_back(path);
        else if (!(found->second == entry))
            report += "changed " + path + ": expected " + describe(entry) + ", found " +
                      describe(found->second) + "\n";
    }
    for (const auto& [path, entry] : actual.entries_)
        if (!expected.entries_.contains(path)) unexpected.push_back(path);

    // A missing item that turned up elsewhere with the same content was moved.
    std::vector<bool> paired(unexpected.size(), false);
    for (const auto& path : missing) {
        const TreeEntry& entry = expected.entries_.at(path);
        bool moved = false;
        for (std::size_t i = 0; i < unexpected.size() && !moved; ++i)
            if (!paired[i] && actual.entries_.at(unexpected[i]) == entry &&
                entry.kind != TreeEntry::Kind::folder) {
                report += "moved " + path + " -> " + unexpected[i] + "\n";
                paired[i] = moved = true;
            }
        if (!moved) report += "missing " + path + " (" + describe(entry) + ")\n";
    }
    for (std::size_t i = 0; i < unexpected.size(); ++i)
        if (!paired[i])
            report += "unexpected " + unexpected[i] + " (" +
                      describe(actual.entries_.at(unexpected[i])) + ")\n";
    return report;
}

}  // namespace tarnwick::testing
