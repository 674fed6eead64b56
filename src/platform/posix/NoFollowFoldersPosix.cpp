#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "platform/NoFollowFolders.h"

namespace tarnwick::platform {

FolderDescriptor& FolderDescriptor::operator=(FolderDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderDescriptor::~FolderDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

FolderDescriptor openEachComponent(const std::string& path, int kFlags, int& error) {
    if (path.empty() || path.front() != '/') {
        error = EINVAL;
        return {};
    }
    FolderDescriptor current(::open("/", kFlags));
    if (!current) {
        error = errno;
        return {};
    }
    std::size_t start = 1;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {  // callers pass standardised paths; ".." could climb past a check
            error = EINVAL;
            return {};
        }
        FolderDescriptor next(::openat(current.get(), component.c_str(), kFlags));
        if (!next) {
            error = errno;
            return {};
        }
        current = std::move(next);
    }
    error = 0;
    return current;
}

}  // namespace

int searchOnlyFolderFlags() {
#if defined(O_SEARCH)
    return O_SEARCH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#elif defined(O_PATH)
    return O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
    return O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif
}

FolderDescriptor openFolderWithoutLinks(const std::string& path, int& error) {
    return openEachComponent(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, error);
}

FolderDescriptor openFolderForSearchWithoutLinks(const std::string& path, int& error) {
    return openEachComponent(path, searchOnlyFolderFlags(), error);
}

FolderDescriptor openFolderAtAnyLength(const std::string& path, int& error) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (path.empty()) {
        error = EINVAL;
        return {};
    }
    // Each piece ends at a "/" and stays below the limit, so no name is cut.
    auto pieceEnd = [&](std::size_t start) {
        if (path.size() - start < PATH_MAX) return path.size();
        const std::size_t slash = path.rfind('/', start + PATH_MAX - 1);
        return slash == std::string::npos || slash <= start ? std::string::npos : slash;
    };
    std::size_t end = pieceEnd(0);
    if (end == std::string::npos) {
        error = ENAMETOOLONG;
        return {};
    }
    FolderDescriptor current(
        ::open(end == path.size() ? path.c_str() : path.substr(0, end).c_str(), kFlags));
    while (current && end < path.size()) {
        const std::size_t start = end + 1;
        end = pieceEnd(start);
        if (end == std::string::npos) {
            error = ENAMETOOLONG;
            return {};
        }
        if (end == start) continue;  // a doubled "/"
        current = FolderDescriptor(
            ::openat(current.get(), path.substr(start, end - start).c_str(), kFlags));
    }
    error = current ? 0 : errno;
    return current;
}

}  // namespace tarnwick::platform
