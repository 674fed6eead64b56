#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "standin/builder/BuildContext.h"

// Sections that seed the state of the stand-in tools used by removal:
//   "loadedJobs":    [{"label", "bootout"?: "normal"|"slow"|"fails", "running"?, "program"?, "plist"?}]
//   "privacyGrants": [{"client", "services": ["Camera", …]}]
//   "adminPrompt":   "approve" | "cancel" | "hang"
namespace tarnwick::standin {

BuildStep parseLoadedJobs(const nlohmann::json& value, const std::string& pointer,
                          const MacPaths& paths);
BuildStep parsePrivacyGrants(const nlohmann::json& value, const std::string& pointer,
                             const MacPaths& paths);
BuildStep parseAdminPrompt(const nlohmann::json& value, const std::string& pointer,
                           const MacPaths& paths);

}  // namespace tarnwick::standin
