#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/plist/PropertyList.h"
#include "core/records/TarnwickError.h"
#include "core/records/UninstallRecords.h"
#include "platform/Host.h"
#include "platform/PlatformError.h"

namespace tarnwick {

namespace AppInspector {

// Where a bundle's Info.plist and content root lie.
struct BundleLayout {
    std::string infoPlistPath;
    std::string contentRoot;
    bool isWrappediOSApp = false;

    bool operator==(const BundleLayout&) const = default;
};

// --- Discovery ---

// Non-Apple applications in /Applications and ~/Applications, sorted by name.
std::vector<InstalledApp> listInstalledApps(const Host& host);

struct InstalledAppListing {
    std::vector<InstalledApp> apps;
    // Application folders (either level) that exist but could not be listed.
    std::vector<CoverageWarning> unreadableFolders;
};
// The same list, and the folders it could not look into.
InstalledAppListing listInstalledAppsWithCoverage(const Host& host);

// `.app` bundles at the first two levels of each folder, in discovery order, without duplicates.
std::vector<std::string> enumerateAppBundlePaths(const std::vector<std::string>& folders);

std::optional<BundleLayout> resolveBundleLayout(const Host& host, const std::string& bundlePath);

std::string resolvedAppName(const std::string& bundlePath, const PlistNode& info,
                            bool isWrappediOSApp);

// --- Inspection ---

// Throws TarnwickError (codes 1 to 3) when the bundle's identity cannot be read.
AppInspection inspect(const Host& host, const std::string& appPath);

struct EntitlementsSummary {
    std::vector<std::string> appGroups;
    bool hasNetworkExtension = false;
};
EntitlementsSummary parseEntitlementsXML(std::span<const std::uint8_t> bytes);

}  // namespace AppInspector
}  // namespace tarnwick
