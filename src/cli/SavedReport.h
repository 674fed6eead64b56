#pragma once

#include <string>
#include <vector>

#include "core/records/UninstallRecords.h"

namespace tarnwick::cli {

// The action lines of a removal report saved from `uninstall --json` or
// `clean --json`. Throws UsageError naming what is wrong with the file.
[[nodiscard]] std::vector<ItemActionLog> readSavedRemovalReport(const std::string& file);

}  // namespace tarnwick::cli
