#pragma once

#include <string>
#include <vector>

#include "core/records/UninstallRecords.h"

namespace tarnwick::SafetyRemover {

// The running processes whose executable lies inside the bundle at `appPath`
// (or is it), in the order the system lists them.
std::vector<RunningProcessInfo> processesRunningFrom(const std::string& appPath);

}  // namespace tarnwick::SafetyRemover
