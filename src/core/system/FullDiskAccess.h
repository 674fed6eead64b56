#pragma once

#include <optional>

#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

namespace tarnwick::PathUtilities {

// What the plan and the leftover scan miss when Tarnwick has no Full Disk
// Access: macOS then refuses reading the folders it guards for the user (Mail,
// Safari, other applications' containers) one by one. The guarded folders of
// the host's home that exist are tried; the first one refused gives a warning
// that names it and says where to grant the access. Nothing when none is
// refused, or none exists to tell.
std::optional<CoverageWarning> missingFullDiskAccess(const Host& host);

// The text of that warning.
inline constexpr const char* kFullDiskAccessReason =
    "Tarnwick has no Full Disk Access: macOS refused reading this folder, so the folders it "
    "protects (Mail, Safari, other applications' containers) are missing here. Allow Tarnwick "
    "in System Settings \u203A Privacy & Security \u203A Full Disk Access, then look again.";

}  // namespace tarnwick::PathUtilities
