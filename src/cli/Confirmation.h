#pragma once

#include <iosfwd>
#include <string_view>

namespace tarnwick::cli {

// The one question every command that changes the Mac asks before it does:
// `question` followed by " [y/N] " on `out`, answered on standard input; true
// for "y" or "yes" in any case. Without a terminal on standard input nothing
// can be confirmed: throws UsageError saying so, and that --yes does
// `whatYesDoes` ("move the selected items to the Trash") without asking.
bool confirmed(std::ostream& out, std::string_view command, std::string_view question,
               std::string_view whatYesDoes);

}  // namespace tarnwick::cli
