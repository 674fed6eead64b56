#pragma once

#include <string>

namespace tarnwick::platform {

// The current user's home folder from the user database (never from $HOME).
std::string currentUserHomeDirectory();

}  // namespace tarnwick::platform
