#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::platform {

// Asks the running application with this process identifier to quit, with the
// same request as its own Quit command. False when no running application has
// that identifier (always so on a system without such a registry, like Linux).
bool requestApplicationTerminate(std::int32_t pid);

// Sends SIGTERM to the process. False when the signal could not be sent.
bool sendTerminateSignal(std::int32_t pid);

// Whether something exists at `path`, following symbolic links.
bool fileExists(const std::string& path);

}  // namespace tarnwick::platform
