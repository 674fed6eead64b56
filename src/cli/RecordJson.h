#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"
#include "core/remover/Restore.h"

namespace tarnwick {

// JSON of the records as the command line prints them: keys are the records'
// field names in declaration order, enumerations their raw values, absent
// optionals null, UUIDs strings. Found by nlohmann-json through argument-
// dependent lookup, so `Json(value)` works for records and vectors of them.
using Json = nlohmann::ordered_json;

void to_json(Json& json, const InstalledApp& app);
void to_json(Json& json, const EmbeddedComponent& component);
void to_json(Json& json, const UninstallBlocker& blocker);
void to_json(Json& json, const AppInspection& inspection);
void to_json(Json& json, const DiscoveredArtifact& artifact);
void to_json(Json& json, const RunningProcessInfo& process);
void to_json(Json& json, const CoverageWarning& warning);
void to_json(Json& json, const AdvisoryEvidence& evidence);
void to_json(Json& json, const UninstallPlan& plan);
void to_json(Json& json, const OrphanItem& item);
void to_json(Json& json, const OrphanGroup& group);
void to_json(Json& json, const OrphanScanResult& result);
void to_json(Json& json, const TrashedItem& item);
void to_json(Json& json, const ItemActionLog& line);
void to_json(Json& json, const RemovalReport& report);

namespace SafetyRemover {
void to_json(Json& json, const RestoreReport& report);
}  // namespace SafetyRemover

namespace cli {

// Pretty-printed with a final line break; bytes that are not UTF-8 (file
// names may hold any) are kept, escaped losslessly (JsonText.h).
std::string dumpJson(const Json& json);

}  // namespace cli
}  // namespace tarnwick
