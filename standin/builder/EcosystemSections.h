#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "standin/builder/BuildContext.h"

// Installed software that is not an application in /Applications: Homebrew
// casks, Python framework applications and preference panes.
namespace tarnwick::standin {

BuildStep parseHomebrewCasks(const nlohmann::json& value, const std::string& pointer,
                             const MacPaths& paths);
BuildStep parsePythonFrameworks(const nlohmann::json& value, const std::string& pointer,
                                const MacPaths& paths);
BuildStep parsePreferencePanes(const nlohmann::json& value, const std::string& pointer,
                               const MacPaths& paths);

}  // namespace tarnwick::standin
