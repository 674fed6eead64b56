#include "platform/Host.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/HomeDirectory.h"
#include "platform/JsonNesting.h"
#include "platform/RegularFile.h"
#include "platform/UserFolders.h"

namespace fs = std::filesystem;

namespace tarnwick {

std::string Host::path(std::string_view macPath) const {
    if (root.empty()) return std::string(macPath);
    if (macPath == "/") return root;
    return root + std::string(macPath);
}

std::string Host::homePath(std::string_view relative) const {
    if (relative.empty()) return home;
    std::string joined = home == "/" ? std::string() : home;
    joined += '/';
    joined += relative;
    return joined;
}

std::optional<std::string> Host::onDiskPath(std::string_view macPath) const {
    if (macPath.empty() || macPath.front() != '/') return std::nullopt;
    std::vector<std::string_view> parts;
    std::size_t start = 1;
    while (start <= macPath.size()) {
        const std::size_t slash = std::min(macPath.find('/', start), macPath.size());
        const std::string_view part = macPath.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string normal;
    for (std::string_view part : parts) {
        normal += '/';
        normal += part;
    }
    return path(normal.empty() ? "/" : normal);
}

std::optional<std::string> Host::macPath(std::string_view onDiskPath) const {
    if (root.empty()) return std::string(onDiskPath);
    if (onDiskPath == root) return "/";
    if (onDiskPath.size() > root.size() && onDiskPath.substr(0, root.size()) == root &&
        onDiskPath[root.size()] == '/')
        return std::string(onDiskPath.substr(root.size()));
    return std::nullopt;
}

std::string Host::displayPath(std::string_view onDiskPath) const {
    if (root.empty()) return std::string(onDiskPath);
    if (onDiskPath == root) return "/";
    if (onDiskPath.size() > root.size() && onDiskPath.substr(0, root.size()) == root &&
        onDiskPath[root.size()] == '/')
        return std::string(onDiskPath.substr(root.size()));
    return std::string(onDiskPath);
}

namespace {

// Paths built from a host's folders must compare equal to standardised paths:
// no "." or doubled slashes, no trailing slash.
std::string normalizedFolder(const std::string& path) {
    std::string normal = fs::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

// A manifest path must stay inside the simulated Mac so that the Mac can be moved.
std::optional<std::string> manifestPathError(const std::string& value) {
    if (value.empty()) return "is empty";
    if (value.find('\0') != std::string::npos) return "must not contain a NUL character";
    if (value.front() == '/') return "must be relative to the root, not absolute";
    for (const auto& part : fs::path(value))
        if (part == "..") return "must not contain \"..\"";
    return std::nullopt;
}

// Why `folder` cannot be one of the Mac's own folders, or nothing: every link
// followed, it must lie strictly inside `root` (itself resolved), since a Mac
// whose folders lead out of it would read and change files that are not its
// own, and one whose home is its root would see every folder twice. Where it
// exists it must be a folder; a per-user folder may be missing (`required`
// false), its existing part resolved instead.
std::optional<std::string> manifestFolderError(const std::string& folder, const fs::path& root,
                                               bool required) {
    std::error_code ec;
    const bool exists = fs::exists(folder, ec);
    if (!exists && required) return "does not exist";
    const fs::path resolved = exists ? fs::canonical(folder, ec) : fs::weakly_canonical(folder, ec);
    if (ec) return "cannot be resolved";
    auto r = resolved.begin();
    for (auto part = root.begin(); part != root.end(); ++part, ++r)
        if (r == resolved.end() || *r != *part)
            return "leads out of the simulated Mac through a symbolic link";
    if (r == resolved.end()) return "names the simulated Mac's root itself";
    if (exists && !fs::is_directory(resolved, ec)) return "is not a folder";
    return std::nullopt;
}

// Far larger than any manifest; a bigger file is not one.
constexpr std::size_t kMaxManifestBytes = 1 << 20;

std::string manifestReadError(platform::FileReadFailure failure) {
    switch (failure) {
        case platform::FileReadFailure::missing:
            return "is missing";
        case platform::FileReadFailure::notRegularFile:
        case platform::FileReadFailure::pseudoFileSystem:
            return "is not a regular file";
        case platform::FileReadFailure::tooLarge:
            return "is larger than 1 MiB, too large for a manifest";
        case platform::FileReadFailure::unreadable:
            break;
    }
    return "cannot be read";
}

}  // namespace

Host realHost() {
    Host host;
    host.home = normalizedFolder(platform::currentUserHomeDirectory());
    host.userCacheDir = platform::darwinUserFolder(platform::DarwinUserFolder::cache);
    host.userTempDir = platform::darwinUserFolder(platform::DarwinUserFolder::temporary);
    return host;
}

std::variant<Host, HostOpenError> openSimulatedHost(const std::string& rootArgument) {
    std::error_code ec;
    const fs::path root = fs::canonical(rootArgument, ec);
    if (ec)
        return HostOpenError{"Not a simulated Mac: the folder " + rootArgument + " does not exist"};
    if (!fs::is_directory(root, ec))
        return HostOpenError{"Not a simulated Mac: " + rootArgument + " is not a folder"};

    const std::string manifest = (root / kHostManifestName).string();
    auto fail = [&](const std::string& what) {
        return HostOpenError{"Not a simulated Mac: " + manifest + " " + what};
    };

    auto content = platform::readRegularFile(manifest, kMaxManifestBytes);
    if (auto* failure = std::get_if<platform::FileReadFailure>(&content))
        return fail(manifestReadError(*failure));
    const std::string& text = std::get<std::string>(content);
    if (platform::excessiveJsonNesting(text))
        return fail("nests objects and arrays more than " +
                    std::to_string(platform::kMaxJsonNesting) + " levels deep");
    nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return fail("is not valid JSON");
    if (!json.is_object()) return fail("must hold a JSON object");

    Host host;
    host.root = root.string();
    auto relativeEntry =
        [&](const char* key,
            bool required) -> std::variant<std::optional<std::string>, HostOpenError> {
        auto it = json.find(key);
        if (it == json.end()) {
            if (required) return fail("lacks the required key \"" + std::string(key) + "\"");
            return std::optional<std::string>();
        }
        if (!it->is_string()) return fail("key \"" + std::string(key) + "\" must be a string");
        const std::string value = it->get<std::string>();
        if (auto why = manifestPathError(value))
            return fail("key \"" + std::string(key) + "\" " + *why);
        return std::optional<std::string>(normalizedFolder(host.root + "/" + value));
    };

    auto home = relativeEntry("home", true);
    if (auto* error = std::get_if<HostOpenError>(&home)) return *error;
    host.home = *std::get<std::optional<std::string>>(home);
    if (!fs::exists(host.home, ec))
        return fail("names the home folder " + host.home + ", which does not exist");
    if (auto why = manifestFolderError(host.home, root, true)) return fail("key \"home\" " + *why);

    for (auto [key, field] : {std::pair{"userCacheDir", &host.userCacheDir},
                              std::pair{"userTempDir", &host.userTempDir}}) {
        auto entry = relativeEntry(key, false);
        if (auto* error = std::get_if<HostOpenError>(&entry)) return *error;
        *field = std::get<std::optional<std::string>>(entry);
        if (!*field) continue;
        if (auto why = manifestFolderError(**field, root, false))
            return fail("key \"" + std::string(key) + "\" " + *why);
    }
    return host;
}

std::variant<Host, HostOpenError> openHost(const std::string& root) {
    if (root.empty()) return realHost();
    return openSimulatedHost(root);
}

}  // namespace tarnwick
