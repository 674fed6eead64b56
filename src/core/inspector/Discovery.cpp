#include <algorithm>
#include <cerrno>
#include <thread>
#include <unordered_set>

#include "core/inspector/AppInspectorInternal.h"
#include "core/system/BoundedParallel.h"
#include "core/system/PathUtilities.h"

namespace tarnwick::AppInspector {

namespace {

std::optional<std::string> usableIdentifier(const PlistNode& node) {
    auto value = node.string();
    if (!value || value->empty() || !isUsableBundleIdentifier(*value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<InstalledApp> installedApp(const Host& host, const std::string& path) {
    const auto layout = resolveBundleLayout(host, path);
    if (!layout) return std::nullopt;
    const auto plist = readInfoDictionary(host, layout->infoPlistPath);
    if (!plist || plist->root().size() == 0) return std::nullopt;
    const PlistNode info = plist->root();

    auto bundleID = usableIdentifier(info["CFBundleIdentifier"]);
    if (!bundleID) return std::nullopt;
    if (isAppleBundleIdentifier(*bundleID)) return std::nullopt;

    std::string version = bundleVersion(info).value_or(std::string());

    return InstalledApp{path,
                        resolvedAppName(path, info, layout->isWrappediOSApp),
                        std::move(*bundleID),
                        std::move(version),
                        std::nullopt,  // measured on request: listing reads one plist per app
                        layout->isWrappediOSApp,
                        std::nullopt};
}

namespace {

// A bundle the user may not look into is named, not silently left out.
std::optional<CoverageWarning> permissionDenied(const Host& host, const std::string& path) {
    const platform::PlatformError why = whyIdentityIsUnreadable(host, path);
    if (why.code != EACCES && why.code != EPERM) return std::nullopt;
    if (why.domain != platform::posixError(EACCES).domain) return std::nullopt;
    return CoverageWarning{path, why.description};
}

}  // namespace

std::vector<InstalledApp> listInstalledApps(const Host& host) {
    return listInstalledAppsWithCoverage(host).apps;
}

InstalledAppListing listInstalledAppsWithCoverage(const Host& host) {
    // An application folder that links out of a simulated Mac is not part of it.
    std::vector<std::string> folders;
    for (std::string folder : {host.path("/Applications"), host.homePath("Applications")})
        if (PathUtilities::liesInsideHost(host, folder)) folders.push_back(std::move(folder));

    InstalledAppListing listing;
    const auto paths = enumerateAppBundlePaths(folders, listing.unreadableFolders);
    // Reading the Info.plists is most of the time: read them side by side, each into its slot.
    std::vector<std::optional<InstalledApp>> found(paths.size());
    std::vector<std::optional<CoverageWarning>> denied(paths.size());
    forEachBounded(paths.size(), std::max(1u, std::thread::hardware_concurrency()),
                   [&](std::size_t i) {
                       found[i] = installedApp(host, paths[i]);
                       if (!found[i]) denied[i] = permissionDenied(host, paths[i]);
                   });
    std::vector<InstalledApp> apps;
    for (auto& app : found)
        if (app) apps.push_back(std::move(*app));
    for (auto& bundle : denied)
        if (bundle) listing.unreadableBundles.push_back(std::move(*bundle));
    listing.apps = sortedByName(std::move(apps), text::NameCollator());
    return listing;
}

std::vector<std::string> enumerateAppBundlePaths(const std::vector<std::string>& folders) {
    std::vector<CoverageWarning> ignored;
    return enumerateAppBundlePaths(folders, ignored);
}

std::vector<std::string> enumerateAppBundlePaths(const std::vector<std::string>& folders,
                                                 std::vector<CoverageWarning>& unreadable) {
    auto list = [&](const std::string& folder) {
        PathUtilities::DirectoryListing listing = PathUtilities::listDirectory(folder);
        if (listing.warning &&
            std::find(unreadable.begin(), unreadable.end(), *listing.warning) == unreadable.end())
            unreadable.push_back(std::move(*listing.warning));
        return std::move(listing.entries);
    };
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    auto add = [&](std::string path) {
        if (seen.insert(path).second) result.push_back(std::move(path));
    };

    for (const std::string& folder : folders) {
        for (const std::string& name : list(folder)) {
            if (name.starts_with(".")) continue;
            const std::string child = text::joinPath(folder, name);
            // Bundles reached through links are never listed: removing the link would not remove
            // the app.
            if (PathUtilities::isSymlink(child)) continue;
            if (name.ends_with(".app")) {
                add(child);
                continue;
            }
            if (!PathUtilities::isDirectory(child)) continue;
            for (const std::string& innerName : list(child)) {
                if (!innerName.ends_with(".app")) continue;
                const std::string grandchild = text::joinPath(child, innerName);
                if (PathUtilities::isSymlink(grandchild)) continue;
                add(grandchild);
            }
        }
    }
    return result;
}

std::string resolvedAppName(const std::string& bundlePath, const PlistNode& info,
                            bool isWrappediOSApp) {
    const std::string baseName = text::deletingPathExtension(text::lastPathComponent(bundlePath));
    if (!isWrappediOSApp) return baseName;
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        if (auto value = info[key].string()) {
            std::string trimmed = text::trimmedWhitespaceAndNewlines(*value);
            if (!trimmed.empty()) return trimmed;
        }
    }
    return baseName;
}

}  // namespace tarnwick::AppInspector
