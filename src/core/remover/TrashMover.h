#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "core/records/UninstallRecords.h"
#include "platform/Host.h"
#include "platform/PlatformError.h"

namespace tarnwick::SafetyRemover {

// How long an administrator prompt may stay open before the script run is ended.
inline constexpr double kAdminPromptTimeoutSeconds = 120;

// The script the system's script interpreter runs with administrator rights to
// move one item into the Trash. Its four inputs (source, destination,
// "{uid}:{gid}", prompt) arrive in the argument vector and are quoted by the
// script itself, never spliced into its text.
extern const std::string_view kAdminMoveScript;

// Moves one item into its Trash as the user ("Move to Trash"); when that fails
// for lack of permission on an item that really needs administrator rights and
// `allowAdminElevation` is set, once more with them ("Move to Trash (Admin)").
ItemActionLog moveToTrash(const Host& host, const std::string& path, bool allowAdminElevation,
                          double adminPromptTimeoutSeconds = kAdminPromptTimeoutSeconds);

// Validates the item, then moves it into its Trash through the administrator
// prompt; trusted only once the source is confirmed gone.
ItemActionLog moveToTrashWithAdminPrivileges(
    const Host& host, const std::string& path,
    double promptTimeoutSeconds = kAdminPromptTimeoutSeconds);

// Whether an error (or an error beneath it) means "not permitted".
bool isPermissionError(const platform::PlatformError& error);

// Whether renaming the item needs someone other than the current user: it is
// owned by another user, not writable, or in a folder the user cannot write.
bool requiresAdminForRename(const std::string& path);

// A path in `trashFolder` for the item that neither exists nor is in
// `reservedPaths`; only proposes a name, creates nothing.
std::string uniqueTrashDestination(const std::string& path, const std::string& trashFolder,
                                   const std::unordered_set<std::string>& reservedPaths);

// The item's Trash folder as the system names it, else the home's ".Trash".
std::string trashFolderForItem(const Host& host, const std::string& path);

}  // namespace tarnwick::SafetyRemover
