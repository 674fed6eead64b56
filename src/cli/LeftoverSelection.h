#pragma once

#include <string>
#include <vector>

#include "cli/Command.h"
#include "core/records/OrphanRecords.h"

namespace tarnwick::cli {

// The leftovers that `names` select, each once, in the order named. A name is
// any form `scan` prints: a group's identifier ("io.quarrybyte") or display
// name ("Quarrybyte (Notes)", or "Quarrybyte" alone), ignoring case, for all
// its items; an item as its row
// shows it ("~/Library/Caches/x", "Keychain: ..."), its Mac path, its real
// on-disk path, or its key as `scan --json` prints it ("pkg:..."). Throws
// UsageError for a name that selects nothing, or a display name that fits
// several groups (listing them).
std::vector<OrphanItem> selectLeftovers(CommandContext& context, const OrphanScanResult& result,
                                        const std::vector<std::string>& names);

}  // namespace tarnwick::cli
