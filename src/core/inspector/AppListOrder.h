#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/records/UninstallRecords.h"

// What the application list shows beyond discovery: each bundle's size, when
// it was last opened, and the orders a person sorts the list by.
namespace tarnwick::AppInspector {

enum class AppOrder { name, size, lastUsed };

// "name", "size" and "used", as the command line and the window's settings write them.
std::optional<AppOrder> appOrderNamed(std::string_view name);
std::string_view appOrderName(AppOrder order);

// Fills each app's `sizeBytes` with its bundle's allocated size, the same
// measure as inspection's `appSizeBytes`; bundles are measured side by side.
void measureAppSizes(std::vector<InstalledApp>& apps);

// Fills each app's `lastUsedTime` from the platform (absent when unknown).
void readLastUsedTimes(std::vector<InstalledApp>& apps);

// By name (the locale's collation, case ignored); by size, largest first; by
// last use, most recent first. Apps without the value sort last, by name.
std::vector<InstalledApp> sortedApps(std::vector<InstalledApp> apps, AppOrder order);

}  // namespace tarnwick::AppInspector
