#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/records/Hashing.h"
#include "core/records/RawValue.h"
#include "core/records/Uuid.h"

namespace tarnwick {

enum class ComponentKind {
    hostApp,
    nestedApp,
    appExtension,
    xpcService,
    systemExtension,
    kernelExtension
};

enum class BlockerKind {
    appleSystemApp,
    invalidAppPath,
    builtInUninstaller,
    systemExtension,
    kernelExtension,
    fileProviderExtension,
    networkExtension,
    systemLaunchItem,
    registeredSystemExtension,
    mdmProfile,
};

enum class ArtifactCategory {
    appBundle,
    userLaunchAgent,
    userData,
    container,
    cliSymlink,
    groupContainer,
    systemLibrary,
    systemLaunchItem,
};

enum class SafetyTier { standard, sharedReview, manualSystem };

// What a moved item was, told by a status query that does not follow links.
enum class TrashedItemType { file, folder, symlink, other };

template <>
struct EnumCases<ComponentKind> {
    static constexpr std::array<std::pair<ComponentKind, std::string_view>, 6> table{{
        {ComponentKind::hostApp, "Host App"},
        {ComponentKind::nestedApp, "Nested App"},
        {ComponentKind::appExtension, "App Extension"},
        {ComponentKind::xpcService, "XPC Service"},
        {ComponentKind::systemExtension, "System Extension"},
        {ComponentKind::kernelExtension, "Kernel Extension"},
    }};
};

template <>
struct EnumCases<BlockerKind> {
    static constexpr std::array<std::pair<BlockerKind, std::string_view>, 10> table{{
        {BlockerKind::appleSystemApp, "Apple System App"},
        {BlockerKind::invalidAppPath, "Invalid App Path"},
        {BlockerKind::builtInUninstaller, "Built-in Uninstaller"},
        {BlockerKind::systemExtension, "System Extension"},
        {BlockerKind::kernelExtension, "Kernel Extension"},
        {BlockerKind::fileProviderExtension, "File Provider Extension"},
        {BlockerKind::networkExtension, "Network Extension"},
        {BlockerKind::systemLaunchItem, "System LaunchAgent / LaunchDaemon"},
        {BlockerKind::registeredSystemExtension, "Active Registered System Extension"},
        {BlockerKind::mdmProfile, "MDM Configuration Profile"},
    }};
};

template <>
struct EnumCases<ArtifactCategory> {
    static constexpr std::array<std::pair<ArtifactCategory, std::string_view>, 8> table{{
        {ArtifactCategory::appBundle, "App Bundle"},
        {ArtifactCategory::userLaunchAgent, "User LaunchAgent"},
        {ArtifactCategory::userData, "User Library Data"},
        {ArtifactCategory::container, "App Container"},
        {ArtifactCategory::cliSymlink, "CLI Symlink"},
        {ArtifactCategory::groupContainer, "Shared Group Container"},
        {ArtifactCategory::systemLibrary, "System /Library (Manual)"},
        {ArtifactCategory::systemLaunchItem, "System Launch Item (Blocker)"},
    }};
};

template <>
struct EnumCases<SafetyTier> {
    static constexpr std::array<std::pair<SafetyTier, std::string_view>, 3> table{{
        {SafetyTier::standard, "standard"},
        {SafetyTier::sharedReview, "sharedReview"},
        {SafetyTier::manualSystem, "manualSystem"},
    }};
};

template <>
struct EnumCases<TrashedItemType> {
    static constexpr std::array<std::pair<TrashedItemType, std::string_view>, 4> table{{
        {TrashedItemType::file, "file"},
        {TrashedItemType::folder, "folder"},
        {TrashedItemType::symlink, "symlink"},
        {TrashedItemType::other, "other"},
    }};
};

// One row of the installed-application list. Identity: `path`.
struct InstalledApp {
    std::string path;
    std::string name;
    std::string bundleID;
    std::string version;
    // The bundle's allocated size, as inspection measures it; absent until measured.
    std::optional<std::int64_t> sizeBytes;
    bool isWrappediOSApp = false;
    // When the application was last opened (seconds since 1970); absent when unknown or not read.
    std::optional<std::int64_t> lastUsedTime;

    const std::string& id() const { return path; }
    bool operator==(const InstalledApp&) const = default;
};

// One bundle of an inspected application, the host included. Identity: `path`.
struct EmbeddedComponent {
    std::string path;
    std::string relativePath;
    ComponentKind kind = ComponentKind::hostApp;
    std::optional<std::string> bundleID;
    std::optional<std::string> version;
    std::optional<std::string> teamID;
    bool signatureValid = true;
    std::string signatureNote;
    std::optional<std::string> extensionPoint;
    std::vector<std::string> appGroups;
    bool hasNetworkExtensionEntitlement = false;

    const std::string& id() const { return path; }
    bool operator==(const EmbeddedComponent&) const = default;
};

// One reason that forbids or complicates removal. Identity: a fresh UUID.
struct UninstallBlocker {
    Uuid id;
    BlockerKind kind;
    std::string title;
    std::string detail;
    std::optional<std::string> path;

    UninstallBlocker(BlockerKind kind, std::string title, std::string detail,
                     std::optional<std::string> path = std::nullopt)
        : id(Uuid::random()),
          kind(kind),
          title(std::move(title)),
          detail(std::move(detail)),
          path(std::move(path)) {}
    bool operator==(const UninstallBlocker&) const = default;
};

// Everything learned about one bundle.
struct AppInspection {
    std::string appPath;
    std::string appName;
    std::string bundleID;
    std::string version;
    std::optional<std::string> teamID;
    bool signatureValid = false;
    std::string signatureNote;
    std::vector<std::string> builtInUninstallers;
    std::vector<EmbeddedComponent> components;
    std::vector<std::string> allBundleIDs;
    std::vector<std::string> exactAppGroups;
    std::vector<UninstallBlocker> blockers;
    std::int64_t appSizeBytes = 0;
    bool isWrappediOSApp = false;
};

// One file or folder proposed for removal. Identity: `path`.
struct DiscoveredArtifact {
    std::string path;
    ArtifactCategory category = ArtifactCategory::userData;
    std::string locationLabel;
    std::string matchedBy;
    std::int64_t sizeBytes = 0;
    bool isSymlink = false;
    std::optional<std::string> symlinkTarget;
    std::optional<std::string> launchAgentLabel;
    std::optional<std::string> launchAgentProgram;
    SafetyTier safetyTier = SafetyTier::standard;
    bool selected = false;

    const std::string& id() const { return path; }
    bool operator==(const DiscoveredArtifact&) const = default;
};

// A running process whose executable lies inside the application. Identity: `pid`.
struct RunningProcessInfo {
    std::int32_t pid = 0;
    std::string path;

    std::int32_t id() const { return pid; }
    bool operator==(const RunningProcessInfo&) const = default;
};

// Read-only registrations reported by system tools.
struct AdvisoryEvidence {
    std::vector<std::string> pkgReceipts;
    std::vector<std::string> systemExtensionsMatches;
    std::vector<std::string> pluginKitMatches;
    std::vector<std::string> btmMatches;
    std::vector<std::string> mdmProfileMatches;
    // The receipts above that only the home's volume holds (installed "for me
    // only"): forgotten with `pkgutil --volume ~ --forget`, by the user.
    std::vector<std::string> homePkgReceipts;
};

// A place that could not be read, so a scan is known to be incomplete. Identity: `path`.
struct CoverageWarning {
    std::string path;
    std::string reason;

    const std::string& id() const { return path; }
    bool operator==(const CoverageWarning&) const = default;
};

struct UninstallPlan {
    AppInspection inspection;
    std::vector<DiscoveredArtifact> artifacts;
    std::vector<UninstallBlocker> blockers;
    std::vector<RunningProcessInfo> runningProcesses;
    std::vector<CoverageWarning> coverageWarnings;
    AdvisoryEvidence advisory;
    // The bundle already lies in a Trash of the Mac: it is not proposed again.
    bool bundleInTrash = false;

    bool hasBlockers() const { return !blockers.empty(); }
    // Every artifact counts, selected or not.
    std::int64_t totalBytes() const;
};

// Where an item that went to the Trash lies there and what it was right after
// the move, so that it can be put back and recognised as the same item.
struct TrashedItem {
    std::string trashPath;
    TrashedItemType type = TrashedItemType::other;
    std::int64_t sizeBytes = 0;           // allocated size, measured in the Trash
    std::optional<std::string> bundleID;  // an ".app" folder's CFBundleIdentifier
    // Owner and permission bits (07777) it had; absent in reports of older versions.
    std::optional<std::uint32_t> ownerID;
    std::optional<std::uint32_t> groupID;
    std::optional<std::uint32_t> mode;

    bool operator==(const TrashedItem&) const = default;
};

// One attempted action of a removal run. Identity: a fresh UUID.
struct ItemActionLog {
    Uuid id;
    std::string path;
    std::string action;
    bool succeeded;
    std::string detail;
    // Set on a move into the Trash that succeeded.
    std::optional<TrashedItem> trashedItem;

    ItemActionLog(std::string path, std::string action, bool succeeded, std::string detail,
                  std::optional<TrashedItem> trashedItem = std::nullopt)
        : id(Uuid::random()),
          path(std::move(path)),
          action(std::move(action)),
          succeeded(succeeded),
          detail(std::move(detail)),
          trashedItem(std::move(trashedItem)) {}
    bool operator==(const ItemActionLog&) const = default;
};

struct RemovalReport {
    std::vector<ItemActionLog> actions;
    int verifiedAbsentCount = 0;
    std::vector<std::string> lingeringPaths;
    std::vector<RunningProcessInfo> lingeringProcesses;
    std::int64_t bytesReclaimed = 0;

    // True when every action succeeded and nothing lingers; an empty report counts.
    bool allSucceeded() const;
};

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::InstalledApp> {
    std::size_t operator()(const tarnwick::InstalledApp& v) const noexcept;
};
template <>
struct std::hash<tarnwick::EmbeddedComponent> {
    std::size_t operator()(const tarnwick::EmbeddedComponent& v) const noexcept;
};
template <>
struct std::hash<tarnwick::UninstallBlocker> {
    std::size_t operator()(const tarnwick::UninstallBlocker& v) const noexcept;
};
template <>
struct std::hash<tarnwick::DiscoveredArtifact> {
    std::size_t operator()(const tarnwick::DiscoveredArtifact& v) const noexcept;
};
template <>
struct std::hash<tarnwick::RunningProcessInfo> {
    std::size_t operator()(const tarnwick::RunningProcessInfo& v) const noexcept;
};
template <>
struct std::hash<tarnwick::CoverageWarning> {
    std::size_t operator()(const tarnwick::CoverageWarning& v) const noexcept;
};
template <>
struct std::hash<tarnwick::TrashedItem> {
    std::size_t operator()(const tarnwick::TrashedItem& v) const noexcept;
};
template <>
struct std::hash<tarnwick::ItemActionLog> {
    std::size_t operator()(const tarnwick::ItemActionLog& v) const noexcept;
};
