#pragma once

#include <string>
#include <vector>

#include "platform/Host.h"

namespace tarnwick::cli {

// The leftover groups of the last `scan` of a Mac, kept for shell completion
// in the invoking user's cache folder (never on the managed Mac): one file per
// Mac, one group identifier a line. Failing to keep them changes nothing else.
void rememberScanGroups(const Host& host, const std::vector<std::string>& identifiers);
std::vector<std::string> rememberedScanGroups(const Host& host);

}  // namespace tarnwick::cli
