#pragma once

// Checks made on encoded property-list bytes before the parser sees them, so
// that no input can make the parser recurse without end, copy a shared value
// millions of times or build more than the limits allow.

#include <string_view>

#include "core/plist/PlistLimits.h"

namespace tarnwick::PlistBounds {

// A binary list ("bplist00"): the offset table and every object reference lie
// inside the bytes, the object graph has no cycle, the tree the parser would
// build from it (shared objects expanded) stays within the limits, and no text
// holds a NUL (the parser would cut it there).
bool binaryWithinLimits(std::string_view bytes, const PlistLimits& limits);

// An XML list: element nesting and element count within the limits. Comments,
// CDATA sections, processing instructions and the document type are skipped.
bool xmlWithinLimits(std::string_view bytes, const PlistLimits& limits);

}  // namespace tarnwick::PlistBounds
