#include "core/system/PathUtilities.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "core/text/TextUtilities.h"
#include "platform/HomeDirectory.h"
#include "platform/NoFollowFolders.h"
#include "platform/PlatformError.h"
#include "platform/SystemIntegrity.h"

namespace tarnwick::PathUtilities {
namespace {

// Symbolic links followed in one resolution before giving up, as the kernel does.
constexpr int kMaxSymlinkHops = 40;

// No file can be named by text holding a NUL: the system would see only the
// part before it, a different item from the one the text names.
bool namesAFile(const std::string& path) {
    return !path.empty() && path.find('\0') == std::string::npos;
}

bool linkStatus(const std::string& path, struct stat& status) {
    return namesAFile(path) && ::lstat(path.c_str(), &status) == 0;
}

bool exists(const std::string& path) {
    struct stat status {};
    return linkStatus(path, status);
}

// The part of `path` below `folder` as written, when it is made of plain components
// (none empty, "." or "..").
std::optional<std::string_view> plainPartBelow(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (folder.empty() || folder == "/" || !path.starts_with(folder) ||
        path.size() <= folder.size() + 1 || path[folder.size()] != '/')
        return std::nullopt;
    const std::string_view below = path.substr(folder.size() + 1);
    std::size_t start = 0;
    while (start <= below.size()) {
        const std::size_t end = std::min(below.find('/', start), below.size());
        const std::string_view part = below.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        start = end + 1;
    }
    return below;
}

std::string joinAbsolute(const std::vector<std::string>& parts) {
    if (parts.empty()) return "/";
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    return out;
}

std::string homeOfUser(const Host& host, const std::string& user) {
    if (user == text::lastPathComponent(host.home)) return host.home;
    if (user.find('\0') != std::string::npos) return {};
    if (host.isSimulated()) {
        const std::string candidate = host.path("/Users/" + user);
        return isDirectory(candidate) ? candidate : std::string();
    }
    return platform::homeDirectoryOfUser(user).value_or(std::string());
}

// "~" and "~/x" name the host's home; "~user" another user's home when it is
// known, and stays as written otherwise.
std::string expandTilde(const Host& host, const std::string& path) {
    if (path.empty() || path.front() != '~') return path;
    const auto slash = path.find('/');
    const std::string user =
        path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string home = user.empty() ? host.home : homeOfUser(host, user);
    if (home.empty()) return path;
    return slash == std::string::npos ? home : home + path.substr(slash);
}

// The "/private" below the host's root that a Mac hides behind its var and tmp links.
std::string privatePrefix(const Host& host) {
    return host.path("/private") + "/";
}

// The path without the host's leading "/private" when `keep` accepts the shorter form.
template <typename Accept>
std::string withoutPrivate(const Host& host, const std::string& path, Accept keep) {
    const std::string prefix = privatePrefix(host);
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return path;
    std::string shorter = host.path(path.substr(prefix.size() - 1));
    return keep(shorter) ? shorter : path;
}

std::optional<std::string> resolvedUserFolder(const Host& host,
                                              const std::optional<std::string>& folder) {
    if (!folder || folder->empty()) return std::nullopt;
    std::string result = standardizedPath(host, resolvedPath(host, *folder));
    if (result.empty()) return std::nullopt;
    return result;
}

}  // namespace

std::string standardizedPath(const Host& host, const std::string& path) {
    if (path.empty()) return path;
    // "/private" goes before "." and ".." are resolved: the rest must name an item as written.
    const std::string expanded = withoutPrivate(host, expandTilde(host, path), exists);
    const bool absolute = expanded.front() == '/';

    std::vector<std::string> out;
    for (auto& part : text::pathComponents(expanded)) {
        if (part != ".." || !absolute) {
            out.push_back(std::move(part));
            continue;
        }
        if (out.empty()) continue;  // "/.." is "/"
        // The parent of a symbolic link is the parent of what it points to.
        const std::string prefix = joinAbsolute(out);
        if (isSymlink(prefix)) {
            if (char* real = ::realpath(prefix.c_str(), nullptr)) {
                out = text::pathComponents(real);
                std::free(real);
            }
        }
        if (!out.empty()) out.pop_back();
    }

    if (!absolute) {
        if (out.empty()) return ".";
        std::string joined = out.front();
        for (std::size_t i = 1; i < out.size(); ++i) joined += "/" + out[i];
        return joined;
    }
    return joinAbsolute(out);
}

bool isDirectory(const std::string& path) {
    struct stat status {};
    return linkStatus(path, status) && S_ISDIR(status.st_mode);
}

bool isSymlink(const std::string& path) {
    struct stat status {};
    return linkStatus(path, status) && S_ISLNK(status.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return linkStatus(path, status) && S_ISREG(status.st_mode);
}

bool isAbsent(const std::string& path, int& error) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        error = 0;
        return false;
    }
    error = errno;
    return error == ENOENT;
}

std::string resolvedPath(const Host& host, const std::string& path) {
    if (path.empty()) return path;
    std::string absolute = path;
    if (absolute.front() != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd) return path;
        absolute = std::string(cwd) + "/" + path;
        std::free(cwd);
    }

    std::deque<std::string> pending;
    for (auto& part : text::pathComponents(absolute)) pending.push_back(std::move(part));
    std::vector<std::string> resolved;
    bool missing = false;  // past a component that does not exist: nothing more to resolve
    int hops = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == "..") {
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }
        resolved.push_back(std::move(part));
        if (missing) continue;

        const std::string current = joinAbsolute(resolved);
        struct stat status {};
        if (!linkStatus(current, status)) {
            missing = true;
            continue;
        }
        if (!S_ISLNK(status.st_mode)) continue;
        auto target = readSymlinkTarget(current);
        if (!target || target->empty() || ++hops > kMaxSymlinkHops) {
            missing = true;  // a loop or an unreadable link: leave the rest as written
            continue;
        }
        resolved.pop_back();
        if (target->front() == '/') resolved.clear();
        auto targetParts = text::pathComponents(*target);
        pending.insert(pending.begin(), targetParts.begin(), targetParts.end());
    }

    const std::string longer = joinAbsolute(resolved);
    return withoutPrivate(host, longer, [&](const std::string& shorter) {
        struct stat longStatus {};
        struct stat shortStatus {};
        return ::stat(longer.c_str(), &longStatus) == 0 &&
               ::stat(shorter.c_str(), &shortStatus) == 0 &&
               longStatus.st_dev == shortStatus.st_dev && longStatus.st_ino == shortStatus.st_ino;
    });
}

bool existsPlainlyInsideHost(const Host& host, const std::string& path) {
    if (!host.isSimulated() || !namesAFile(path)) return false;
    const auto below = plainPartBelow(path, host.root);
    return below && platform::existsBelowWithoutLinks(host.root, std::string(*below));
}

bool liesInsideHost(const Host& host, const std::string& path) {
    if (!host.isSimulated()) return true;
    if (!namesAFile(path)) return false;
    // Most paths lie below the root as written and lead through no link: nothing to resolve.
    if (existsPlainlyInsideHost(host, path)) return true;
    return text::isAtOrBelow(resolvedPath(host, path), resolvedPath(host, host.root));
}

DirectoryListing listDirectory(const std::string& path) {
    if (!namesAFile(path)) return {};
    auto failure = [&](int error) {
        return DirectoryListing{{}, CoverageWarning{path, platform::posixError(error).description}};
    };
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        // Only a folder that exists yet cannot be opened is worth a warning.
        const int error = errno;
        struct stat status {};
        if (error == ENOENT || error == ENOTDIR || ::stat(path.c_str(), &status) != 0 ||
            !S_ISDIR(status.st_mode))
            return {};
        return failure(error);
    }
    DirectoryListing listing;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") listing.entries.emplace_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) return failure(error);
    return listing;
}

std::optional<std::string> readSymlinkTarget(const std::string& path) {
    if (!namesAFile(path)) return std::nullopt;
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);  // may have been cut short
    }
}

std::optional<std::string> darwinUserCacheDir(const Host& host) {
    return resolvedUserFolder(host, host.userCacheDir);
}

std::optional<std::string> darwinUserTempDir(const Host& host) {
    return resolvedUserFolder(host, host.userTempDir);
}

bool isSIPProtected(const std::string& path) {
    if (!namesAFile(path)) return false;
    return platform::hasProtectedFileFlags(path) || platform::hasRootlessAttribute(path);
}

}  // namespace tarnwick::PathUtilities
