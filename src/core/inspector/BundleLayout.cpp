#include <algorithm>
#include <filesystem>

#include "core/inspector/AppInspectorInternal.h"
#include "core/system/PathUtilities.h"

namespace tarnwick::AppInspector {

namespace fs = std::filesystem;

namespace {

std::optional<BundleLayout> wrappedLayout(const Host& host, const std::string& bundlePath) {
    const std::string wrapper = text::joinPath(bundlePath, "Wrapper");
    if (!PathUtilities::isDirectory(wrapper)) return std::nullopt;

    std::string wrapperRoot = PathUtilities::resolvedPath(host, wrapper);
    if (!wrapperRoot.ends_with("/")) wrapperRoot += '/';

    const std::string wrappedLink = text::joinPath(wrapper, "WrappedBundle");
    if (existsFollowingLinks(wrappedLink) || PathUtilities::isSymlink(wrappedLink)) {
        const std::string target = PathUtilities::resolvedPath(host, wrappedLink);
        const std::string info = text::joinPath(target, "Info.plist");
        // A link that leaves the wrapper must not choose which plist describes the bundle.
        if (target.starts_with(wrapperRoot) && PathUtilities::isDirectory(target) &&
            existsOnHost(host, info))
            return BundleLayout{info, target, true};
    }

    std::vector<std::string> names = PathUtilities::listDirectory(wrapper).entries;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!name.ends_with(".app")) continue;
        const std::string inner = text::joinPath(wrapper, name);
        const std::string info = text::joinPath(inner, "Info.plist");
        if (!PathUtilities::isSymlink(inner) && PathUtilities::isDirectory(inner) &&
            existsOnHost(host, info))
            return BundleLayout{info, inner, true};
    }
    return std::nullopt;
}

}  // namespace

std::optional<BundleLayout> resolveBundleLayout(const Host& host, const std::string& bundlePath) {
    const std::string path = PathUtilities::standardizedPath(host, bundlePath);
    if (path.empty()) return std::nullopt;
    const std::string contents = text::joinPath(path, "Contents");
    const std::string macInfo = text::joinPath(contents, "Info.plist");
    // The common case in one lookup: the bundle and its Info.plist, reached through no link.
    if (PathUtilities::existsPlainlyInsideHost(host, macInfo))
        return BundleLayout{macInfo, contents, false};
    if (!PathUtilities::liesInsideHost(host, path)) return std::nullopt;

    // A Contents folder or Info.plist that links out of a simulated Mac is not part of it.
    if (existsOnHost(host, macInfo)) return BundleLayout{macInfo, contents, false};

    if (auto wrapped = wrappedLayout(host, path)) return wrapped;

    const std::string flatInfo = text::joinPath(path, "Info.plist");
    if (existsOnHost(host, flatInfo)) return BundleLayout{flatInfo, path, false};
    return std::nullopt;
}

bool existsFollowingLinks(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

bool existsOnHost(const Host& host, const std::string& path) {
    return PathUtilities::existsPlainlyInsideHost(host, path) ||
           (existsFollowingLinks(path) && PathUtilities::liesInsideHost(host, path));
}

std::optional<std::string> bundleVersion(const PlistNode& info) {
    if (auto shortVersion = info["CFBundleShortVersionString"].string()) return shortVersion;
    return info["CFBundleVersion"].string();
}

bool isAppleBundleIdentifier(std::string_view bundleID) {
    return text::asciiLowercased(bundleID).starts_with("com.apple.");
}

bool isUsableBundleIdentifier(std::string_view bundleID) {
    if (bundleID.find('/') != std::string_view::npos) return false;
    if (bundleID.find('\0') != std::string_view::npos) return false;
    return bundleID.empty() || !text::trimmedWhitespaceAndNewlines(bundleID).empty();
}

std::optional<PropertyList> readInfoDictionary(const Host& host, const std::string& path) {
    auto list = PropertyList::readFile(host, path);
    if (!list || !list->root().isDictionary()) return std::nullopt;
    return list;
}

}  // namespace tarnwick::AppInspector
