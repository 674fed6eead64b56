#pragma once

#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

// The leftover traces that are not files: each removed through the system's
// own tool or preferences, one log line per item.
namespace tarnwick::SafetyRemover {

// Deletes one login-keychain item ("Keychain Remove"), only when the listing
// proves that the attributes given to the keychain tool select that item alone.
ItemActionLog removeKeychainOrphanItem(const Host& host, const OrphanItem& item);

// Drops a gone vendor's dead handler bindings ("Prune LSHandlers").
ItemActionLog removeLaunchServicesHandlers(const Host& host, const OrphanItem& item);

// Unregisters stale bundle paths ("LaunchServices Unregister").
ItemActionLog removeLaunchServicesRegistrations(const Host& host, const OrphanItem& item);

}  // namespace tarnwick::SafetyRemover
