#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#include "platform/NoFollowFolders.h"
#include "platform/PlistFromMemory.h"
#include "platform/PreferencesStore.h"

namespace tarnwick::platform {

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using OwnedPlist = std::unique_ptr<void, PlistFree>;

OwnedPlist parsePlist(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    plist_t node = nullptr;
    plistFromMemory(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::uint32_t>(bytes.size()), &node);
    return OwnedPlist(node);
}

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string preferencesDomainPath(const std::string& home, std::string_view domain) {
    if (home.empty() || domain.empty() || domain.front() == '/' ||
        domain.find('\0') != std::string_view::npos)
        return {};
    std::size_t start = 0;
    while (start <= domain.size()) {
        const std::size_t end = std::min(domain.find('/', start), domain.size());
        const std::string_view part = domain.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return {};
        start = end + 1;
    }
    return home + "/Library/Preferences/" + std::string(domain) + ".plist";
}

namespace {

// The folder that holds a domain's file and the file's name in it. Every
// folder from the home down is opened without following a link, so a linked
// Library, Preferences or sub-folder cannot lead the store out of the home.
struct DomainFile {
    FolderDescriptor folder;
    std::string name;
    std::string path;  // for messages
};

std::optional<DomainFile> openDomainFolder(const std::string& home, std::string_view domain,
                                           int& error) {
    const std::string path = preferencesDomainPath(home, domain);
    if (path.empty()) {
        error = EINVAL;
        return std::nullopt;
    }
    FolderDescriptor folder = openFolderWithoutLinks(home, error);
    if (!folder) return std::nullopt;
    const std::string below = path.substr(home.size() + 1);
    std::size_t start = 0;
    for (std::size_t slash; (slash = below.find('/', start)) != std::string::npos;
         start = slash + 1) {
        const std::string component = below.substr(start, slash - start);
        FolderDescriptor next(::openat(folder.get(), component.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            error = errno;
            return std::nullopt;
        }
        folder = std::move(next);
    }
    return DomainFile{std::move(folder), below.substr(start), path};
}

// Regular files only, never through a link: no waiting on a FIFO, no device.
std::optional<std::vector<std::uint8_t>> readDomainFile(const DomainFile& file) {
    const int fd = ::openat(file.folder.get(), file.name.c_str(),
                            O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> result;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_size) <= kMaxPreferencesFileBytes) {
        std::vector<std::uint8_t> bytes;
        std::uint8_t buffer[65536];
        bool failed = false;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + n);
            if (bytes.size() > kMaxPreferencesFileBytes) {
                failed = true;
                break;
            }
        }
        if (!failed) result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readPreferencesDomainFile(const std::string& home,
                                                                   std::string_view domain) {
    int error = 0;
    const auto file = openDomainFolder(home, domain, error);
    if (!file) return std::nullopt;
    return readDomainFile(*file);
}

std::string writePreferenceValueFile(const EffectPermit&, const std::string& home,
                                     std::string_view domain, const std::string& key,
                                     const std::optional<std::vector<std::uint8_t>>& value) {
    if (preferencesDomainPath(home, domain).empty())
        return "not a preferences domain: " + std::string(domain);
    int error = 0;
    const auto file = openDomainFolder(home, domain, error);
    if (!file) {
        errno = error;
        return errnoText(preferencesDomainPath(home, domain));
    }
    const int folder = file->folder.get();
    const std::string& path = file->path;

    OwnedPlist document;
    mode_t mode = 0600;
    struct stat status {};
    if (::fstatat(folder, file->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(status.st_mode)) return "not a regular file: " + path;
        mode = status.st_mode & 07777;
        auto bytes = readDomainFile(*file);
        if (!bytes) return "cannot read " + path;
        document = parsePlist(*bytes);
        if (!document || plist_get_node_type(document.get()) != PLIST_DICT)
            return "not a property-list dictionary: " + path;
    } else if (errno != ENOENT) {
        return errnoText(path);
    } else {
        document.reset(plist_new_dict());
    }

    if (value) {
        OwnedPlist node = parsePlist(*value);
        if (!node) return "the new value is not a property list";
        plist_dict_set_item(document.get(), key.c_str(), node.release());
    } else if (plist_dict_get_item(document.get(), key.c_str())) {
        plist_dict_remove_item(document.get(), key.c_str());
    }

    char* out = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(document.get(), &out, &length);
    if (!out) return "cannot encode the domain";
    std::unique_ptr<char, void (*)(void*)> encoded(out, std::free);

    // Written and renamed relative to the opened folder: the path may have changed since.
    std::random_device random;
    const std::string temporary = "." + file->name + "." + std::to_string(random()) + ".tmp";
    const int fd = ::openat(folder, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return errnoText(path);
    const bool written =
        writeAll(fd, encoded.get(), length) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (!written || ::renameat(folder, temporary.c_str(), folder, file->name.c_str()) != 0) {
        const int failure = written ? errno : writeError;
        ::unlinkat(folder, temporary.c_str(), 0);
        errno = failure;
        return errnoText(path);
    }
    return {};
}

}  // namespace tarnwick::platform
