#include "cli/RecordJson.h"

#include <optional>

#include "cli/JsonText.h"
#include "core/records/RawValue.h"

namespace tarnwick {

namespace {

Json optionalJson(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

template <typename E>
Json rawJson(E value) {
    return Json(std::string(rawValue(value)));
}

}  // namespace

void to_json(Json& json, const InstalledApp& app) {
    json = Json{
        {"path", app.path},           {"name", app.name},
        {"bundleID", app.bundleID},   {"version", app.version},
        {"sizeBytes", app.sizeBytes}, {"isWrappediOSApp", app.isWrappediOSApp},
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

namespace cli {

std::string dumpJson(const Json& json) {
    return jsonText(json);
}

}  // namespace cli
}  // namespace tarnwick
