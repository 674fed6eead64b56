#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "standin/builder/BuildContext.h"

// Sections that seed the state of the stand-in tools an uninstall runs:
//   "privacyGrants": [{"client", "services": ["Camera", …]}]   (tccutil)
//   "adminPrompt":   "approve" | "cancel" | "hang"              (osascript)
namespace tarnwick::standin {

BuildStep parsePrivacyGrants(const nlohmann::json& value, const std::string& pointer,
                             const MacPaths& paths);
BuildStep parseAdminPrompt(const nlohmann::json& value, const std::string& pointer,
                           const MacPaths& paths);

}  // namespace tarnwick::standin
