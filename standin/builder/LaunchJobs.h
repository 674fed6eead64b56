#pragma once

#include "standin/builder/DescriptionSections.h"

namespace tarnwick::standin {

// The "launchJobs" member: launch agents and daemons as real launchd property
// lists, and which of them launchd has loaded (state::kLoadedLaunchJobs).
BuildStep parseLaunchJobs(const nlohmann::json& value, const std::string& pointer,
                          const MacPaths& paths);

}  // namespace tarnwick::standin
