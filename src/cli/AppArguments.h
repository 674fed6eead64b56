#pragma once

#include <string>
#include <string_view>

#include "cli/Command.h"

namespace tarnwick::cli {

// An application as a person names it on the command line: the .app bundle's
// path (as resolvePathArgument reads it), or the name or bundle identifier of
// an installed application, either compared ignoring case ("Marigold Photos",
// "marigold photos.app", "app.marigold.photos"). Returns the bundle's path.
// Throws UsageError, `command` first, listing the applications when a name or
// identifier fits several, and saying how to list them when it fits none.
std::string resolveAppArgument(CommandContext& context, const std::string& given,
                               std::string_view command);

}  // namespace tarnwick::cli
