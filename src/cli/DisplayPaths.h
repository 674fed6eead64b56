#pragma once

#include <string>

#include "platform/Host.h"

namespace tarnwick::cli {

// Texts from the library (blocker details, tool messages, error descriptions)
// quote on-disk paths; on a simulated Mac they are shown as that Mac's paths,
// as the rest of the output shows paths.
std::string withDisplayPaths(const Host& host, const std::string& text);

}  // namespace tarnwick::cli
