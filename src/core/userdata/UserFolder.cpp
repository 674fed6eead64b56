#include "core/userdata/UserFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/RegularFile.h"

namespace tarnwick::UserData {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> componentsOf(std::string_view relative) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        if (end > start) parts.emplace_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string why(const std::string& path, int error) {
    if (error == ELOOP || error == ENOTDIR)
        return path +
               " is a symbolic link or not a folder; Tarnwick does not follow links in "
               "its own folder";
    return "cannot open " + path + ": " + std::strerror(error);
}

std::string temporaryName(const std::string& name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return "." + name + ".tmp-" + std::to_string(random() % 1000000000ULL);
}

}  // namespace

OpenedFolder openTarnwickFolder(const Host& host, std::string_view subfolder, bool create,
                                bool* missing) {
    OpenedFolder result;
    if (missing) *missing = false;
    // The home itself is the host's to name; everything below it is ours to check.
    result.path = host.homePath("");
    platform::FolderDescriptor current(
        ::open(result.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current) {
        result.error = why(result.path, errno);
        return result;
    }
    std::vector<std::string> parts = componentsOf(kTarnwickFolder);
    const std::size_t ownFrom = parts.size() - 1;  // "Tarnwick" and below are ours
    for (auto& part : componentsOf(subfolder)) parts.push_back(std::move(part));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        result.path += "/" + parts[i];
        platform::FolderDescriptor next(::openat(current.get(), parts[i].c_str(), kFolderFlags));
        if (!next && errno == ENOENT && create) {
            if (::mkdirat(current.get(), parts[i].c_str(), i >= ownFrom ? 0700 : 0755) != 0 &&
                errno != EEXIST) {
                result.error = "cannot create " + result.path + ": " + std::strerror(errno);
                return result;
            }
            next =
                platform::FolderDescriptor(::openat(current.get(), parts[i].c_str(), kFolderFlags));
        }
        if (!next) {
            if (errno == ENOENT && missing) *missing = true;
            result.error = errno == ENOENT ? "there is no " + result.path : why(result.path, errno);
            return result;
        }
        struct stat status {};
        if (i >= ownFrom && (::fstat(next.get(), &status) != 0 || status.st_uid != ::geteuid())) {
            result.error = result.path + " belongs to another user; Tarnwick leaves it alone";
            return result;
        }
        current = std::move(next);
    }
    result.folder = std::move(current);
    return result;
}

int writeFileAtomically(int folder, const std::string& name, const std::string& content,
                        bool replace) {
    const std::string temporary = temporaryName(name);
    const int file = ::openat(folder, temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return errno;
    int error = 0;
    for (std::size_t written = 0; written < content.size() && error == 0;) {
        const ssize_t got = ::write(file, content.data() + written, content.size() - written);
        if (got < 0 && errno != EINTR) error = errno;
        if (got > 0) written += static_cast<std::size_t>(got);
    }
    if (error == 0 && ::fsync(file) != 0) error = errno;
    if (::close(file) != 0 && error == 0) error = errno;
    if (error == 0) {
        if (replace)
            error = ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
        else
            error = platform::renameWithoutReplacing(folder, temporary, folder, name);
    }
    if (error != 0) ::unlinkat(folder, temporary.c_str(), 0);
    return error;
}

std::variant<std::string, FileProblem> readOwnFile(int folder, const std::string& folderPath,
                                                   const std::string& name, std::size_t maxBytes) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return FileProblem{errno == ENOENT ? "it is gone" : std::strerror(errno)};
    if (S_ISLNK(status.st_mode)) return FileProblem{"it is a symbolic link, which is not followed"};
    if (!S_ISREG(status.st_mode)) return FileProblem{"it is not a regular file"};
    if (status.st_uid != ::geteuid()) return FileProblem{"it belongs to another user"};
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes)
        return FileProblem{"it is too large (" + std::to_string(status.st_size) + " bytes)"};
    auto content = platform::readRegularFile(folderPath + "/" + name, maxBytes);
    if (auto* bytes = std::get_if<std::string>(&content)) return std::move(*bytes);
    switch (std::get<platform::FileReadFailure>(content)) {
        case platform::FileReadFailure::missing:
            return FileProblem{"it is gone"};
        case platform::FileReadFailure::tooLarge:
            return FileProblem{"it is too large"};
        case platform::FileReadFailure::unreadable:
            return FileProblem{"it cannot be read"};
        default:
            return FileProblem{"it is not a regular file"};
    }
}

std::vector<std::string> visibleNames(int folder) {
    std::vector<std::string> names;
    const int copy = ::openat(folder, ".", kFolderFlags);
    if (copy < 0) return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tarnwick::UserData
