#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "core/gate/Effects.h"
#include "core/records/UninstallRecords.h"
#include "core/system/Permissions.h"
#include "platform/Host.h"
#include "platform/PlatformError.h"

namespace tarnwick::SafetyRemover {

// How long an administrator prompt may stay open before the script run is ended.
inline constexpr double kAdminPromptTimeoutSeconds = 120;

// Moves one item into its Trash as the user ("Move to Trash"); when that fails
// for lack of permission on an item that really needs administrator rights and
// `allowAdminElevation` is set, once more with them ("Move to Trash (Admin)").
ItemActionLog moveToTrash(const Host& host, const std::string& path, bool allowAdminElevation,
                          double adminPromptTimeoutSeconds = kAdminPromptTimeoutSeconds);
// The same through the gate of a run that chose `path`.
ItemActionLog moveToTrash(gate::Effects& effects, const std::string& path, bool allowAdminElevation,
                          double adminPromptTimeoutSeconds = kAdminPromptTimeoutSeconds);

// Validates the item, then moves it into its Trash through the administrator
// prompt; trusted only once the source is confirmed gone.
// The privileged step is Tarnwick's own no-follow mover, which checks the item
// again as root and renames it relative to opened folders; nothing else changes.
ItemActionLog moveToTrashWithAdminPrivileges(
    const Host& host, const std::string& path,
    double promptTimeoutSeconds = kAdminPromptTimeoutSeconds);
ItemActionLog moveToTrashWithAdminPrivileges(
    gate::Effects& effects, const std::string& path,
    double promptTimeoutSeconds = kAdminPromptTimeoutSeconds);

using Permissions::isPermissionError;
using Permissions::requiresAdminForRename;

// A path in `trashFolder` for the item that neither exists nor is in
// `reservedPaths`; only proposes a name, creates nothing.
std::string uniqueTrashDestination(const std::string& path, const std::string& trashFolder,
                                   const std::unordered_set<std::string>& reservedPaths);

// The item's Trash folder as the system names it, else the home's ".Trash".
std::string trashFolderForItem(const Host& host, const std::string& path);

}  // namespace tarnwick::SafetyRemover
