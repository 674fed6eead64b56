#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/records/TarnwickError.h"
#include "core/records/UninstallRecords.h"
#include "core/system/Progress.h"
#include "platform/Host.h"

// Uninstall planning: everything on disk and in the system that belongs to one
// application. Every function only reads.
namespace tarnwick::ArtifactScanner {

// --- Where the planner looks ---

struct UserLibraryLocation {
    std::string_view relPath;  // below the home folder
    std::string_view label;
    ArtifactCategory category;
    bool depthTwo;  // non-matching subfolders are searched one level deeper
};
struct SystemLibraryLocation {
    std::string_view path;  // a macOS path
    std::string_view label;
    // Whether the application's own items here may go with the plan. Frameworks
    // and kernel extensions are loaded by other software and the kernel: never.
    bool adminRemovable = true;
};

const std::vector<UserLibraryLocation>& userLibraryLocations();
const std::vector<SystemLibraryLocation>& systemLibraryLocations();
// Lower-case names of the system's and Apple's own folders directly in ~/Library.
const std::unordered_set<std::string_view>& standardUserLibraryDirs();
const std::set<std::string, std::less<>>& ignoredVendorWords();
const std::set<std::string, std::less<>>& ignoredProductWords();

// --- Name rules (letter case ignored by the full Unicode mapping; lengths in
// user-perceived characters) ---

// "Bundle ID ({id})" or "App Name ({name})" when the entry belongs to the application.
std::optional<std::string> matchReason(std::string_view entryName,
                                       const std::vector<std::string>& bundleIDs,
                                       std::string_view appName);
bool isExactAppGroupMatch(std::string_view entryName,
                          const std::set<std::string, std::less<>>& exactAppGroupsLower);

struct VendorAndProduct {
    std::optional<std::string> vendor;
    std::optional<std::string> product;
    bool operator==(const VendorAndProduct&) const = default;
};
VendorAndProduct vendorAndProductTokens(std::string_view bundleID);

bool matchesVendorTempEntry(std::string_view entryName, std::string_view vendorToken);
bool isDiagnosticReportMatch(std::string_view entryName, std::string_view appName,
                             const std::optional<std::string>& productToken);
bool isCrashReporterMatch(std::string_view entryName, std::string_view appName);

// The "MCMMetadataIdentifier" of a container folder's metadata property list.
std::optional<std::string> containerMetadataIdentifier(const std::string& containerPath);

// --- Launch items, processes, advisory evidence ---

struct LaunchPlistInfo {
    std::optional<std::string> label;
    std::optional<std::string> program;  // as the plist holds it: a path of the Mac
    bool operator==(const LaunchPlistInfo&) const = default;
};
// Both absent when the file cannot be read as a property-list dictionary.
LaunchPlistInfo inspectLaunchPlist(const Host& host, const std::string& plistPath);

// Running processes whose executable lies inside the bundle, in the system's order.
std::vector<RunningProcessInfo> findProcessesInsideApp(const Host& host,
                                                       const std::string& appPath);

// Registrations the system's tools report for the application; never fails.
AdvisoryEvidence collectAdvisoryEvidence(const Host& host, const AppInspection& inspection);

// --- The plan ---

// Throws TarnwickError exactly as AppInspector::inspect does; nothing else fails.
UninstallPlan buildUninstallPlan(const Host& host, const std::string& appPath,
                                 const ProgressObserver& progress = {});

}  // namespace tarnwick::ArtifactScanner
