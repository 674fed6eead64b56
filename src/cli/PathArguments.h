#pragma once

#include <string>

#include "cli/Command.h"

namespace tarnwick::cli {

// Where a path typed on the command line lies on disk. On a simulated Mac a
// path starting with "/" that is not already below the root is a macOS path
// of that Mac (host.path); a path below the root is kept. A relative path is
// relative to the current folder; a path starting with "~" is kept for the
// library, which places it in the managed Mac's home folder.
std::string resolvePathArgument(CommandContext& context, const std::string& given);

}  // namespace tarnwick::cli
