#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tarnwick::platform {

// The current user's home folder from the user database (never from $HOME).
std::string currentUserHomeDirectory();

// The home folder of the named user, when the user database knows one.
std::optional<std::string> homeDirectoryOfUser(const std::string& userName);

// The home folder of the user with that id, when the user database knows one.
std::optional<std::string> homeDirectoryOfUserID(uid_t user);

}  // namespace tarnwick::platform
