#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::standin {

// An owned file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Writes below one root folder and nowhere else. Every path is relative to the
// root; each folder on the way is opened without following symbolic links, so
// a link made earlier (by the description or anyone) can never lead a write
// outside. Failures throw TreeFailure naming the path as seen on the Mac ("/…").
class SafeTree {
  public:
    // Opens `rootPath`, which must be an existing folder and no symbolic link.
    explicit SafeTree(const std::string& rootPath);

    std::string onDisk(const std::string& relative) const;

    void makeDirectories(const std::string& relative);
    // Every write below puts a new file in place of whatever regular file is at
    // `relative` (written under a temporary name, then renamed over it), so a
    // write never reaches the content of another name of the same file. A
    // folder or a symbolic link at `relative` is refused.
    void writeFile(const std::string& relative, std::string_view bytes, mode_t mode = 0644);
    // The file's current bytes (none when it is missing) followed by `bytes`.
    void appendToFile(const std::string& relative, std::string_view bytes);
    // A file of `size` bytes of filler.
    void writeFilledFile(const std::string& relative, std::uint64_t size);
    // A copy of the file at `source` (anywhere on the machine) with `mode`.
    void copyFile(const std::string& source, const std::string& relative, mode_t mode);
    void makeSymlink(const std::string& relative, const std::string& target);
    // A second name for the existing file `existing`.
    void makeHardLink(const std::string& relative, const std::string& existing);
    void setMode(const std::string& relative, mode_t mode);

    // Removes everything inside the root, making unwritable folders writable on the way.
    void clear();

  private:
    UniqueFd openDirectory(const std::vector<std::string>& parts, std::size_t count,
                           bool create) const;
    // The folder holding `relative`, and the entry's name in it.
    std::pair<UniqueFd, std::string> openParent(const std::string& relative, bool create) const;
    // Writes a new file with `fill`, then renames it over `relative`.
    void replaceFile(const std::string& relative, mode_t mode,
                     const std::function<void(int fd)>& fill);
    [[noreturn]] void failAt(const std::string& relative, const std::string& what, int error) const;

    std::string rootPath_;
    UniqueFd root_;
};

}  // namespace tarnwick::standin
