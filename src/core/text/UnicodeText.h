#pragma once

#include <string>
#include <string_view>

// The one Unicode story of the library, told by ICU.
namespace tarnwick::text {

// The full Unicode lower-case mapping (language-neutral). Bytes that are not
// well-formed UTF-8 are kept as they are.
std::string lowercased(std::string_view utf8);

}  // namespace tarnwick::text
