#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "standin/common/PlistSupport.h"

namespace tarnwick::standin {

// A property-list value written as JSON: strings, integers, reals, booleans,
// arrays and objects (dictionaries) map directly; an object with exactly one
// member whose name starts with "$" is a tagged value:
//   {"$data": "<base64>"}                 data
//   {"$date": "2024-03-01T09:30:00Z"}     a date (UTC)
//   {"$dict": {...}}                      a dictionary whose keys may start with "$"
// Anything else (null, an unknown tag, a malformed date or base64) fails at its location.
PlistHandle plistFromJson(const nlohmann::json& value, const std::string& pointer);

// The "format" member of a description: "xml" (default) or "binary".
PlistFormat plistFormatFrom(const nlohmann::json* value, const std::string& pointer);

// Decodes standard base64 (padding optional, no line breaks); false when malformed.
bool decodeBase64(const std::string& text, std::string& bytes);

}  // namespace tarnwick::standin
