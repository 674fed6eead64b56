#pragma once

#include <cstddef>
#include <string_view>

namespace tarnwick::text {

// Whether `bytes` are well-formed UTF-8: shortest-form sequences only, no
// surrogate code points, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 when
// the bytes there are not one.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

}  // namespace tarnwick::text
