#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/RegularFile.h"

namespace tarnwick::platform {
namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

FileReadFailure failureOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return FileReadFailure::missing;
        default:
            return FileReadFailure::unreadable;
    }
}

}  // namespace

std::variant<std::string, FileReadFailure> readRegularFile(const std::string& path,
                                                           std::size_t maxBytes) {
    if (path.empty() || path.find('\0') != std::string::npos) return FileReadFailure::missing;

    // Refuse special files before opening them: opening some devices has effects of its own.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return failureOf(errno);
    if (!S_ISREG(status.st_mode)) return FileReadFailure::notRegularFile;

    // Non-blocking, so a file swapped for a named pipe after the test cannot hang the open.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return failureOf(errno);
    if (::fstat(file.get(), &status) != 0) return FileReadFailure::unreadable;
    if (!S_ISREG(status.st_mode)) return FileReadFailure::notRegularFile;
    if (isOnPseudoFileSystem(file.get())) return FileReadFailure::pseudoFileSystem;
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > maxBytes)
        return FileReadFailure::tooLarge;

    // The file may grow while it is read: stop one byte past the limit.
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxBytes) return FileReadFailure::tooLarge;
            bytes.resize(std::min(maxBytes + 1, bytes.size() * 2));
        }
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return FileReadFailure::unreadable;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > maxBytes) return FileReadFailure::tooLarge;
    bytes.resize(filled);
    return bytes;
}

}  // namespace tarnwick::platform
