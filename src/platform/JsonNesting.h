#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarnwick::platform {

// Objects and arrays nested deeper than this are refused in every JSON text
// Tarnwick reads: nothing it reads needs them, and whatever walks a value
// (converting, copying, comparing) recurses once per level.
inline constexpr std::size_t kMaxJsonNesting = 256;

// Where the first object or array nested deeper than `maxNesting` opens in
// JSON text (the top level is level 1), or nothing. One pass that steps over
// strings, safe on any input, run before a parser sees the text; for text
// that is not JSON it covers at least the part a parser accepts.
[[nodiscard]] std::optional<std::size_t> excessiveJsonNesting(
    std::string_view text, std::size_t maxNesting = kMaxJsonNesting);

}  // namespace tarnwick::platform
