#include "standin/builder/SafeTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/text/TextUtilities.h"
#include "standin/builder/BuildFailure.h"
#include "standin/builder/KernelCopy.h"

namespace tarnwick::standin {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

std::string macForm(const std::vector<std::string>& parts, std::size_t count) {
    std::string result;
    for (std::size_t i = 0; i < count; ++i) result += "/" + parts[i];
    return result.empty() ? "/" : result;
}

// How a path relative to the root reads on the Mac ("Applications/A.app" -> "/Applications/A.app").
std::string macForm(const std::string& relative) {
    const auto parts = text::pathComponents(relative);
    return macForm(parts, parts.size());
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

SafeTree::SafeTree(const std::string& rootPath) : rootPath_(rootPath) {
    while (rootPath_.size() > 1 && rootPath_.back() == '/') rootPath_.pop_back();
    root_ = UniqueFd(::open(rootPath_.c_str(), kDirectoryFlags));
    if (!root_)
        throw TreeFailure(
            "cannot open the folder " + rootPath_ + ": " +
            (errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno)));
}

std::string SafeTree::onDisk(const std::string& relative) const {
    return relative.empty() ? rootPath_ : rootPath_ + "/" + relative;
}

void SafeTree::failAt(const std::string& relative, const std::string& what, int error) const {
    throw TreeFailure("cannot " + what + " " + macForm(relative) + ": " + std::strerror(error));
}

UniqueFd SafeTree::openDirectory(const std::vector<std::string>& parts, std::size_t count,
                                 bool create) const {
    UniqueFd current(::dup(root_.get()));
    if (!current)
        throw TreeFailure(std::string("cannot use the root folder: ") + std::strerror(errno));
    for (std::size_t i = 0; i < count; ++i) {
        int fd = ::openat(current.get(), parts[i].c_str(), kDirectoryFlags);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST)
                throw TreeFailure("cannot create the folder " + macForm(parts, i + 1) + ": " +
                                  std::strerror(errno));
            fd = ::openat(current.get(), parts[i].c_str(), kDirectoryFlags);
            // Whatever the caller's umask, a Mac's folders are 0755.
            if (fd >= 0) ::fchmod(fd, 0755);
        }
        if (fd < 0) {
            const int error = errno;
            struct stat status {};
            if (::fstatat(current.get(), parts[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISLNK(status.st_mode))
                    throw TreeFailure("the path " + macForm(parts, count) +
                                      " passes through the symbolic link " + macForm(parts, i + 1) +
                                      ", which is never followed while building");
                if (!S_ISDIR(status.st_mode))
                    throw TreeFailure("the path " + macForm(parts, count) + " passes through " +
                                      macForm(parts, i + 1) + ", which is not a folder");
            }
            throw TreeFailure("cannot open the folder " + macForm(parts, i + 1) + ": " +
                              std::strerror(error));
        }
        current = UniqueFd(fd);
    }
    return current;
}

std::pair<UniqueFd, std::string> SafeTree::openParent(const std::string& relative,
                                                      bool create) const {
    const auto parts = text::pathComponents(relative);
    if (parts.empty()) throw TreeFailure("the root itself cannot be replaced");
    return {openDirectory(parts, parts.size() - 1, create), parts.back()};
}

void SafeTree::makeDirectories(const std::string& relative) {
    const auto parts = text::pathComponents(relative);
    openDirectory(parts, parts.size(), true);
}

void SafeTree::replaceFile(const std::string& relative, mode_t mode,
                           const std::function<void(int fd)>& fill) {
    auto [parent, name] = openParent(relative, true);
    struct stat existing {};
    if (::fstatat(parent.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        const std::string shown = macForm(relative);
        if (S_ISLNK(existing.st_mode))
            throw TreeFailure("cannot write " + shown +
                              ": it is a symbolic link, which is never written through");
        if (S_ISDIR(existing.st_mode))
            throw TreeFailure("cannot write " + shown + ": it is a folder");
    }
    // A short name of our own, so that even a name at the length limit can be written.
    static std::atomic<unsigned> counter = 0;
    std::string temporary;
    UniqueFd file;
    while (!file) {
        temporary = ".tarnwick-new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        file = UniqueFd(::openat(parent.get(), temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file && errno != EEXIST) failAt(relative, "write", errno);
    }
    try {
        fill(file.get());
        if (::fchmod(file.get(), mode) != 0) failAt(relative, "set the mode of", errno);
        if (::renameat(parent.get(), temporary.c_str(), parent.get(), name.c_str()) != 0)
            failAt(relative, "write", errno);
    } catch (...) {
        ::unlinkat(parent.get(), temporary.c_str(), 0);
        throw;
    }
}

void SafeTree::writeFile(const std::string& relative, std::string_view bytes, mode_t mode) {
    replaceFile(relative, mode, [&](int fd) {
        if (!writeAll(fd, bytes)) failAt(relative, "write", errno);
    });
}

void SafeTree::appendToFile(const std::string& relative, std::string_view bytes) {
    std::string content;
    mode_t mode = 0644;
    {
        auto [parent, name] = openParent(relative, true);
        UniqueFd existing(::openat(parent.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!existing && errno != ENOENT && errno != ELOOP) failAt(relative, "read", errno);
        if (existing) {
            struct stat status {};
            if (::fstat(existing.get(), &status) != 0) failAt(relative, "read", errno);
            mode = status.st_mode & 07777;
            char buffer[65536];
            for (;;) {
                const ssize_t count = ::read(existing.get(), buffer, sizeof buffer);
                if (count < 0 && errno == EINTR) continue;
                if (count < 0) failAt(relative, "read", errno);
                if (count == 0) break;
                content.append(buffer, static_cast<std::size_t>(count));
            }
        }
    }
    content += bytes;
    writeFile(relative, content, mode);
}

void SafeTree::writeFilledFile(const std::string& relative, std::uint64_t size) {
    static const std::string block = [] {
        std::string filler(65536, '\0');
        for (std::size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<char>('a' + i % 26);
        return filler;
    }();
    replaceFile(relative, 0644, [&](int fd) {
        for (std::uint64_t left = size; left > 0;) {
            const std::size_t chunk =
                left < block.size() ? static_cast<std::size_t>(left) : block.size();
            if (!writeAll(fd, std::string_view(block).substr(0, chunk)))
                failAt(relative, "write", errno);
            left -= chunk;
        }
    });
}

void SafeTree::copyFile(const std::string& source, const std::string& relative, mode_t mode) {
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) throw TreeFailure("cannot read " + source + ": " + std::strerror(errno));
    struct stat status {};
    if (::fstat(in.get(), &status) != 0)
        throw TreeFailure("cannot read " + source + ": " + std::strerror(errno));
    replaceFile(relative, mode, [&](int out) {
        // The kernel copies what it can without passing the bytes through here.
        copyInKernel(in.get(), out, status.st_size);
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(in.get(), buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) throw TreeFailure("cannot read " + source + ": " + std::strerror(errno));
            if (count == 0) return;
            if (!writeAll(out, std::string_view(buffer, static_cast<std::size_t>(count))))
                failAt(relative, "write", errno);
        }
    });
}

void SafeTree::makeSymlink(const std::string& relative, const std::string& target) {
    auto [parent, name] = openParent(relative, true);
    if (::symlinkat(target.c_str(), parent.get(), name.c_str()) != 0)
        failAt(relative, "create the link", errno);
}

void SafeTree::makeHardLink(const std::string& relative, const std::string& existing) {
    auto [sourceParent, sourceName] = openParent(existing, false);
    struct stat status {};
    if (::fstatat(sourceParent.get(), sourceName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        failAt(existing, "link to", errno);
    if (!S_ISREG(status.st_mode))
        throw TreeFailure("cannot link to " + macForm(existing) + ": it is not a regular file");
    auto [parent, name] = openParent(relative, true);
    if (::linkat(sourceParent.get(), sourceName.c_str(), parent.get(), name.c_str(), 0) != 0)
        failAt(relative, "create the hard link", errno);
}

void SafeTree::setMode(const std::string& relative, mode_t mode) {
    if (relative.empty()) {
        if (::fchmod(root_.get(), mode) != 0) failAt(relative, "set the mode of", errno);
        return;
    }
    auto [parent, name] = openParent(relative, false);
    struct stat status {};
    if (::fstatat(parent.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        failAt(relative, "set the mode of", errno);
    if (S_ISLNK(status.st_mode))
        throw TreeFailure("cannot set the mode of " + macForm(relative) +
                          ": it is a symbolic link");
    if (::fchmodat(parent.get(), name.c_str(), mode, 0) != 0)
        failAt(relative, "set the mode of", errno);
}

namespace {

// Removes everything inside the folder `dirFd`; `where` names it in messages.
void clearFolder(int dirFd, const std::string& where) {
    // A fresh descriptor of its own: readdir must start at the beginning and
    // closedir closes it.
    const int listingFd = ::openat(dirFd, ".", kDirectoryFlags);
    DIR* dir = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (!dir) {
        const int error = errno;
        if (listingFd >= 0) ::close(listingFd);
        throw TreeFailure("cannot list " + where + ": " + std::strerror(error));
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);

    for (const auto& name : names) {
        const std::string path = where + "/" + name;
        struct stat status {};
        if (::fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            if ((status.st_mode & 0700) != 0700)
                ::fchmodat(dirFd, name.c_str(), status.st_mode | 0700, 0);
            UniqueFd child(::openat(dirFd, name.c_str(), kDirectoryFlags));
            if (!child) throw TreeFailure("cannot open " + path + ": " + std::strerror(errno));
            clearFolder(child.get(), path);
            if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
                throw TreeFailure("cannot remove " + path + ": " + std::strerror(errno));
        } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
            throw TreeFailure("cannot remove " + path + ": " + std::strerror(errno));
        }
    }
}

}  // namespace

void SafeTree::clear() {
    clearFolder(root_.get(), rootPath_);
}

}  // namespace tarnwick::standin
