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
// Leftover removal.
inline constexpr const char* kActionDryRunMoveAdmin = "Dry-Run Move to Trash (Admin)";
inline constexpr const char* kActionDryRunPkgutilForget = "Dry-Run pkgutil --forget";
inline constexpr const char* kActionPkgutilForget = "pkgutil --forget";
inline constexpr const char* kActionDryRunKeychainRemove = "Dry-Run Keychain Remove";
inline constexpr const char* kActionKeychainRemove = "Keychain Remove";
inline constexpr const char* kActionDryRunPruneHandlers = "Dry-Run Prune LSHandlers";
inline constexpr const char* kActionPruneHandlers = "Prune LSHandlers";
inline constexpr const char* kActionDryRunLsregister = "Dry-Run lsregister -u";
inline constexpr const char* kActionLaunchServicesUnregister = "LaunchServices Unregister";
// Putting back what a removal moved to the Trash.
inline constexpr const char* kActionPutBack = "Put Back";
inline constexpr const char* kActionPutBackAdmin = "Put Back (Admin)";
inline constexpr const char* kActionDryRunPutBack = "Dry-Run Put Back";
inline constexpr const char* kActionDryRunPutBackAdmin = "Dry-Run Put Back (Admin)";
inline constexpr const char* kActionCannotPutBack = "Cannot Put Back";

}  // namespace tarnwick::SafetyRemover
