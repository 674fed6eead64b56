#pragma once

#include <string_view>

namespace tarnwick::text {

// Whether `bytes` are well-formed UTF-8: shortest-form sequences only, no
// surrogate code points, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

}  // namespace tarnwick::text
