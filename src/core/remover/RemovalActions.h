#pragma once

// The fixed vocabulary of the `action` of removal log lines.
namespace tarnwick::SafetyRemover {

inline constexpr const char* kActionMoveToTrash = "Move to Trash";
inline constexpr const char* kActionMoveToTrashAdmin = "Move to Trash (Admin)";
inline constexpr const char* kActionBlockerCheck = "Blocker Check";
inline constexpr const char* kActionProcessCheck = "Process Check";
inline constexpr const char* kActionDryRunBootout = "Dry-Run Bootout";
inline constexpr const char* kActionLaunchctlCheck = "Launchctl Check";
inline constexpr const char* kActionLaunchctlBootout = "Launchctl Bootout";
inline constexpr const char* kActionSafetyCheck = "Safety Check";
inline constexpr const char* kActionDryRunMove = "Dry-Run Move to Trash";
inline constexpr const char* kActionDryRunUnlink = "Dry-Run Unlink";
inline constexpr const char* kActionUnlinkSymlink = "Unlink Symlink";
inline constexpr const char* kActionDryRunTccReset = "Dry-Run tccutil reset";
inline constexpr const char* kActionTccReset = "tccutil reset All";
inline constexpr const char* kActionDryRunDefaultsDelete = "Dry-Run defaults delete";
inline constexpr const char* kActionDefaultsDelete = "defaults delete";

}  // namespace tarnwick::SafetyRemover
