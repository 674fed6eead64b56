#pragma once

#include <string>
#include <vector>

#include "platform/Host.h"

namespace tarnwick::platform {

// Every Trash folder the Mac may put this user's items in, whether it exists
// yet or not: the home folder's ".Trash", then "{volume}/.Trashes/{uid}" of
// each other mounted volume (on a simulated Mac only volumes inside it).
std::vector<std::string> trashFoldersOf(const Host& host);

}  // namespace tarnwick::platform
