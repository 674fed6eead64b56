#pragma once

#include <string_view>

// Where a simulated Mac keeps the state of its system services, as Mac paths.
// The builder writes these files and the stand-in tools read (and some
// change) them. Receipts and system extensions live where a real Mac keeps
// them; what a real Mac holds only in a daemon's memory or in a private
// database format lives in one folder of property lists of our own.
namespace tarnwick::standin::state {

// Installer receipts: "<id>.plist" (the receipt) and "<id>.bom" (its file
// list, see ReceiptFileList.h) for every package installed on the volume "/".
inline constexpr std::string_view kReceiptsFolder = "/private/var/db/receipts";
// The same two files per package installed "for me only" (volume "~"), in
// this folder below the user's home.
inline constexpr std::string_view kHomeReceiptsFolder = "Library/Receipts";

// The system extensions database (see standin/README.md for its keys).
inline constexpr std::string_view kSystemExtensionsDatabase = "/Library/SystemExtensions/db.plist";

// The folder of the simulated services' own state files.
inline constexpr std::string_view kServicesFolder = "/private/var/db/SimulatedMac";
// launchd: the jobs that are loaded ({"jobs": [{Label, Domain, Plist, Program}]}).
inline constexpr std::string_view kLoadedLaunchJobs =
    "/private/var/db/SimulatedMac/LoadedJobs.plist";
// PlugInKit: the registered plug-ins ({"plugins": [...]}).
inline constexpr std::string_view kPlugInRegistry = "/private/var/db/SimulatedMac/PlugInKit.plist";
// Background Task Management: the login and background items ({"items": [...]}).
inline constexpr std::string_view kBackgroundItems =
    "/private/var/db/SimulatedMac/BackgroundItems.plist";
// Installed configuration profiles ({"profiles": [...]}).
inline constexpr std::string_view kConfigurationProfiles =
    "/private/var/db/SimulatedMac/ConfigurationProfiles.plist";

// launchd's loaded jobs may carry "Bootout": "slow" (the job stays listed for
// a moment after its bootout, as launchd keeps a job until its process has
// exited; "GoneAt", milliseconds since 1970, marks a bootout under way) or
// "fails" (the bootout fails and the job stays loaded).
inline constexpr int kSlowBootoutMilliseconds = 1500;
// TCC: privacy grants ({"grants": [{"Service": "kTCCServiceCamera", "Client": id}]}).
inline constexpr std::string_view kPrivacyGrants =
    "/private/var/db/SimulatedMac/PrivacyGrants.plist";
// The administrator prompt's answer ({"Answer": "approve" | "cancel" | "hang"}).
inline constexpr std::string_view kAdminPrompt = "/private/var/db/SimulatedMac/AdminPrompt.plist";
// Every administrator prompt shown, one line each: the name of the script that asked.
// Kept only when the file exists (create it empty to start counting).
inline constexpr std::string_view kAdminPromptLog = "/private/var/db/SimulatedMac/AdminPrompts.log";

// The user id of the Mac's user, as on a Mac with one account.
inline constexpr int kMacUserId = 501;

}  // namespace tarnwick::standin::state
