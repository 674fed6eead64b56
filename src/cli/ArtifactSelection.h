#pragma once

#include <string>
#include <vector>

#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

namespace tarnwick::cli {

// Starts from the plan's own selection, then selects every `include` and
// deselects every `exclude` (paths on disk, compared in standard form).
// Items listed for manual removal are never selected. Throws UsageError for a
// path that names no item of the plan or an item that cannot be selected.
void applySelection(const Host& host, std::vector<DiscoveredArtifact>& artifacts,
                    const std::vector<std::string>& include,
                    const std::vector<std::string>& exclude);

std::vector<DiscoveredArtifact> selectedArtifacts(const std::vector<DiscoveredArtifact>& artifacts);

}  // namespace tarnwick::cli
