#include <algorithm>
#include <cerrno>
#include <optional>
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
    // What one entry of an application folder holds: the bundle itself, or the bundles
    // of a suite's folder one level down.
    struct EntryFinds {
        std::vector<std::string> bundles;
        std::optional<CoverageWarning> warning;
    };
    auto look = [](const std::string& folder, const std::string& name) {
        EntryFinds finds;
        if (name.starts_with(".")) return finds;
        const std::string child = text::joinPath(folder, name);
        // Bundles reached through links are never listed: removing the link would not remove
        // the app.
        if (PathUtilities::isSymlink(child)) return finds;
        if (name.ends_with(".app")) {
            finds.bundles.push_back(child);
            return finds;
        }
        if (!PathUtilities::isDirectory(child)) return finds;
        PathUtilities::DirectoryListing inner = PathUtilities::listDirectory(child);
        finds.warning = std::move(inner.warning);
        for (const std::string& innerName : inner.entries) {
            if (!innerName.ends_with(".app")) continue;
            const std::string grandchild = text::joinPath(child, innerName);
            if (!PathUtilities::isSymlink(grandchild)) finds.bundles.push_back(grandchild);
        }
        return finds;
    };
    auto warn = [&](std::optional<CoverageWarning> warning) {
        if (warning &&
            std::find(unreadable.begin(), unreadable.end(), *warning) == unreadable.end())
            unreadable.push_back(std::move(*warning));
    };

    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const std::string& folder : folders) {
        PathUtilities::DirectoryListing listing = PathUtilities::listDirectory(folder);
        warn(std::move(listing.warning));
        // A status call or a listing per entry: side by side, taken in the listing's order.
        std::vector<EntryFinds> finds(listing.entries.size());
        forEachBoundedInChunks(finds.size(), 64, machineCores(),
                               [&](std::size_t i) { finds[i] = look(folder, listing.entries[i]); });
        for (EntryFinds& entry : finds) {
            warn(std::move(entry.warning));
            for (std::string& path : entry.bundles)
                if (seen.insert(path).second) result.push_back(std::move(path));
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
