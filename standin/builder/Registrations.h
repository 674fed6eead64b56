#pragma once

#include "standin/builder/DescriptionSections.h"

// Sections that register things with the Mac's system services; each writes
// the state file its stand-in tool reads (see standin/common/SimulatedState.h).
namespace tarnwick::standin {

// "systemExtensions": the system extensions database (`systemextensionsctl`).
BuildStep parseSystemExtensions(const nlohmann::json& value, const std::string& pointer,
                                const MacPaths& paths);
// "plugIns": the PlugInKit registrations (`pluginkit`).
BuildStep parsePlugIns(const nlohmann::json& value, const std::string& pointer,
                       const MacPaths& paths);
// "backgroundItems": Background Task Management's items (`sfltool dumpbtm`).
BuildStep parseBackgroundItems(const nlohmann::json& value, const std::string& pointer,
                               const MacPaths& paths);
// "profiles": installed configuration profiles (`profiles`).
BuildStep parseProfiles(const nlohmann::json& value, const std::string& pointer,
                        const MacPaths& paths);
// "containers": sandbox and group containers with their metadata property list.
BuildStep parseContainers(const nlohmann::json& value, const std::string& pointer,
                          const MacPaths& paths);

}  // namespace tarnwick::standin
