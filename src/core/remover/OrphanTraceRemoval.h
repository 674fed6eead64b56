#pragma once

#include "core/gate/Effects.h"
#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

// The leftover traces that are not files: each removed through the system's
// own tool or preferences, one log line per item.
namespace tarnwick::SafetyRemover {

// Deletes one login-keychain item ("Keychain Remove"), only when the listing
// proves that the attributes given to the keychain tool select that item alone.
ItemActionLog removeKeychainOrphanItem(gate::Effects& effects, const OrphanItem& item);

// Forgets a receipt of the user's home ("pkgutil --forget"), as the user: it
// counts as forgotten only when pkgutil then has no such receipt on the home.
ItemActionLog removeHomeReceipt(gate::Effects& effects, const OrphanItem& item);

// Takes a gone vendor out of the handler bindings ("Prune LSHandlers"): only
// the roles that name it go; every other binding of the same entry stays.
ItemActionLog removeLaunchServicesHandlers(gate::Effects& effects, const OrphanItem& item);

// Unregisters stale bundle paths ("LaunchServices Unregister").
ItemActionLog removeLaunchServicesRegistrations(gate::Effects& effects, const OrphanItem& item);

}  // namespace tarnwick::SafetyRemover
