#pragma once

#include <string>
#include <string_view>

namespace tarnwick::cli {

// Text from bundles (names, identifiers, tool output) may hold control
// characters; written raw they would drive the terminal (colours, cursor
// moves, a rewritten line). Each control character, C0, DEL or C1, becomes a
// visible "\xHH" (C1: "\u00HH"); line feeds stay when `keepLineBreaks`.
std::string terminalSafe(std::string_view text, bool keepLineBreaks);

}  // namespace tarnwick::cli
