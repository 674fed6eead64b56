#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Host.h"

// The rules every change to the Mac passes, right before it happens. Each
// answers why not, or nothing (an empty text) when the change may go ahead.
namespace tarnwick::gate {

// An identifier handed to a system tool (defaults, launchctl, tccutil,
// pkgutil, security, lsregister): reverse-DNS letters, digits, ".", "-" and
// "_" in at least two non-empty labels, no leading "-" (an option to the
// tool), not Apple's in any letter case, not a global preferences domain.
[[nodiscard]] std::string identifierRefusal(std::string_view identifier);

// A launch job label that may be booted out on behalf of the application
// `owner`: a valid identifier (above) that equals `owner` or extends it
// ("{owner}.helper"), compared in lower case.
[[nodiscard]] std::string launchLabelRefusal(std::string_view label, std::string_view owner);

// A path from a saved report: absolute and standardised ("/a/b"), no empty,
// "." or ".." components, no NUL.
[[nodiscard]] std::string reportPathRefusal(const std::string& path);

// Where an item may be put back from the Trash: the same rules as a removal
// (inside the managed Mac, not a protected place however spelt, not Apple's,
// not a cloud store, a real folder as parent) and a place a removal takes
// items from: never the Mac's root itself, nor the system's own folders
// (/System, /usr outside /usr/local, /bin, /sbin, /private/etc,
// /private/var/db/receipts, /Library/Apple, …).
[[nodiscard]] std::string putBackDestinationRefusal(const Host& host, const std::string& path);

// A destination among the folders whose items the system runs as root
// (/Library/LaunchDaemons, …) takes back only an item owned by root: why not
// for an item of `owner` (absent: not recorded); empty when it may go back.
[[nodiscard]] std::string privilegedPlaceRefusal(const Host& host, const std::string& path,
                                                 std::optional<unsigned> owner);

}  // namespace tarnwick::gate
