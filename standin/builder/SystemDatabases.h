#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "standin/builder/BuildContext.h"

// The sections for what macOS keeps in databases of its own (keychain items,
// LaunchServices registrations and handler bindings), and the final step that
// writes those databases.
namespace tarnwick::standin {

BuildStep parseKeychainItems(const nlohmann::json& value, const std::string& pointer,
                             const MacPaths& paths);
BuildStep parseLaunchServicesRegistrations(const nlohmann::json& value, const std::string& pointer,
                                           const MacPaths& paths);
BuildStep parseHandlerBindings(const nlohmann::json& value, const std::string& pointer,
                               const MacPaths& paths);

// Writes the login keychain and the LaunchServices database, unless the
// description put a file of its own there.
void writeSystemDatabases(BuildContext& context);

}  // namespace tarnwick::standin
