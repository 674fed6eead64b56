#include "cli/RecordJson.h"

#include <optional>

#include "cli/JsonText.h"
#include "core/records/RawValue.h"

namespace tarnwick {

namespace {

template <typename T>
Json optionalJson(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json optionalJson(const std::optional<std::uint32_t>& value) {
    return value ? Json(*value) : Json(nullptr);
}

template <typename E>
Json rawJson(E value) {
    return Json(std::string(rawValue(value)));
}

}  // namespace

void to_json(Json& json, const InstalledApp& app) {
    json = Json{
        {"path", app.path},
        {"name", app.name},
        {"bundleID", app.bundleID},
        {"version", app.version},
        {"sizeBytes", optionalJson(app.sizeBytes)},
        {"isWrappediOSApp", app.isWrappediOSApp},
        {"lastUsedTime", optionalJson(app.lastUsedTime)},
    };
}

void to_json(Json& json, const EmbeddedComponent& component) {
    json = Json{
        {"path", component.path},
        {"relativePath", component.relativePath},
        {"kind", rawJson(component.kind)},
        {"bundleID", optionalJson(component.bundleID)},
        {"version", optionalJson(component.version)},
        {"teamID", optionalJson(component.teamID)},
        {"signatureValid", component.signatureValid},
        {"signatureNote", component.signatureNote},
        {"extensionPoint", optionalJson(component.extensionPoint)},
        {"appGroups", component.appGroups},
        {"hasNetworkExtensionEntitlement", component.hasNetworkExtensionEntitlement},
    };
}

void to_json(Json& json, const UninstallBlocker& blocker) {
    json = Json{
        {"id", blocker.id.toString()},
        {"kind", rawJson(blocker.kind)},
        {"title", blocker.title},
        {"detail", blocker.detail},
        {"path", optionalJson(blocker.path)},
    };
}

void to_json(Json& json, const TrashedItem& item) {
    json = Json{
        {"trashPath", item.trashPath},           {"type", rawJson(item.type)},
        {"sizeBytes", item.sizeBytes},           {"bundleID", optionalJson(item.bundleID)},
        {"ownerID", optionalJson(item.ownerID)}, {"groupID", optionalJson(item.groupID)},
        {"mode", optionalJson(item.mode)},
    };
}

void to_json(Json& json, const ItemActionLog& line) {
    json = Json{
        {"id", line.id.toString()},
        {"path", line.path},
        {"action", line.action},
        {"succeeded", line.succeeded},
        {"detail", line.detail},
        {"trashedItem", line.trashedItem ? Json(*line.trashedItem) : Json(nullptr)},
    };
}

namespace SafetyRemover {
void to_json(Json& json, const RestoreReport& report) {
    json = Json{
        {"actions", report.actions},
        {"restoredCount", report.restoredCount},
        {"bytesRestored", report.bytesRestored},
        {"allSucceeded", report.allSucceeded()},
    };
}
}  // namespace SafetyRemover

void to_json(Json& json, const RemovalReport& report) {
    Json processes = Json::array();
    for (const auto& process : report.lingeringProcesses)
        processes.push_back(Json{{"pid", process.pid}, {"path", process.path}});
    json = Json{
        {"actions", report.actions},
        {"verifiedAbsentCount", report.verifiedAbsentCount},
        {"lingeringPaths", report.lingeringPaths},
        {"lingeringProcesses", processes},
        {"bytesReclaimed", report.bytesReclaimed},
        {"allSucceeded", report.allSucceeded()},
    };
}

void to_json(Json& json, const AppInspection& inspection) {
    json = Json{
        {"appPath", inspection.appPath},
        {"appName", inspection.appName},
        {"bundleID", inspection.bundleID},
        {"version", inspection.version},
        {"teamID", optionalJson(inspection.teamID)},
        {"signatureValid", inspection.signatureValid},
        {"signatureNote", inspection.signatureNote},
        {"builtInUninstallers", inspection.builtInUninstallers},
        {"components", inspection.components},
        {"allBundleIDs", inspection.allBundleIDs},
        {"exactAppGroups", inspection.exactAppGroups},
        {"blockers", inspection.blockers},
        {"appSizeBytes", inspection.appSizeBytes},
        {"isWrappediOSApp", inspection.isWrappediOSApp},
    };
}

void to_json(Json& json, const DiscoveredArtifact& artifact) {
    json = Json{
        {"path", artifact.path},
        {"category", rawJson(artifact.category)},
        {"locationLabel", artifact.locationLabel},
        {"matchedBy", artifact.matchedBy},
        {"sizeBytes", artifact.sizeBytes},
        {"isSymlink", artifact.isSymlink},
        {"symlinkTarget", optionalJson(artifact.symlinkTarget)},
        {"launchAgentLabel", optionalJson(artifact.launchAgentLabel)},
        {"launchAgentProgram", optionalJson(artifact.launchAgentProgram)},
        {"safetyTier", rawJson(artifact.safetyTier)},
        {"selected", artifact.selected},
    };
}

void to_json(Json& json, const RunningProcessInfo& process) {
    json = Json{{"pid", process.pid}, {"path", process.path}};
}

void to_json(Json& json, const CoverageWarning& warning) {
    json = Json{{"path", warning.path}, {"reason", warning.reason}};
}

void to_json(Json& json, const OrphanItem& item) {
    Json payload = Json::object();
    for (const auto& [key, value] : item.payload) payload[key] = value;
    json = Json{
        {"path", item.path},
        {"locationLabel", item.locationLabel},
        {"sizeBytes", item.sizeBytes},
        {"isSymlink", item.isSymlink},
        {"requiresAdmin", item.requiresAdmin},
        {"matchedBy", item.matchedBy},
        {"kind", rawJson(item.kind)},
        {"displayTitle", optionalJson(item.displayTitle)},
        {"payload", payload},
        {"selected", item.selected},
    };
}

void to_json(Json& json, const OrphanGroup& group) {
    json = Json{
        {"identifier", group.identifier},
        {"displayName", group.displayName},
        {"confidence", group.confidence},
        {"items", group.items},
    };
}

void to_json(Json& json, const OrphanScanResult& result) {
    json = Json{
        {"groups", result.groups},
        {"installedAppCount", result.installedAppCount},
        {"coverageWarnings", result.coverageWarnings},
    };
}

void to_json(Json& json, const AdvisoryEvidence& evidence) {
    json = Json{
        {"pkgReceipts", evidence.pkgReceipts},
        {"systemExtensionsMatches", evidence.systemExtensionsMatches},
        {"pluginKitMatches", evidence.pluginKitMatches},
        {"btmMatches", evidence.btmMatches},
        {"mdmProfileMatches", evidence.mdmProfileMatches},
        {"homePkgReceipts", evidence.homePkgReceipts},
    };
}

void to_json(Json& json, const UninstallPlan& plan) {
    json = Json{
        {"inspection", plan.inspection},
        {"artifacts", plan.artifacts},
        {"blockers", plan.blockers},
        {"runningProcesses", plan.runningProcesses},
        {"coverageWarnings", plan.coverageWarnings},
        {"advisory", plan.advisory},
        {"hasBlockers", plan.hasBlockers()},
        {"totalBytes", plan.totalBytes()},
        {"bundleInTrash", plan.bundleInTrash},
    };
}

namespace cli {

std::string dumpJson(const Json& json) {
    return jsonText(json);
}

}  // namespace cli
}  // namespace tarnwick
