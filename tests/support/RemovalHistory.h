#pragma once

#include <string>

#include "TreeSnapshot.h"

namespace tarnwick::testing {

// Where a removal's history lies, relative to a simulated Mac's root, for a
// home "Users/{user}".
std::string historyFolderOf(const std::string& homeRelative);

// `expected` with what recording the removal history added in `actual`:
// Tarnwick's folders (and "Application Support" when `expected` lacks it)
// and exactly `entries` history files. Anything else there stays a
// difference; so does a count that does not match (reported as a failure).
TreeSnapshot withHistoryFrom(const TreeSnapshot& expected, const TreeSnapshot& actual,
                             const std::string& homeRelative, std::size_t entries = 1);

}  // namespace tarnwick::testing
