#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick::cli {

// Text from bundles (names, identifiers, tool output) may hold control
// characters; written raw they would drive the terminal (colours, cursor
// moves, a rewritten line). Each control character, C0, DEL or C1, becomes a
// visible "\xHH" (C1: "\u00HH"), and so does every byte that is not part of
// well-formed UTF-8 (a lone 0x9B is a terminal's escape sequence introducer);
// line feeds stay when `keepLineBreaks`.
std::string terminalSafe(std::string_view text, bool keepLineBreaks);

// A value shown on one line of output (a name, an identifier, a path, a
// tool's message): its line breaks and other control characters escaped, so a
// value can never begin a line of its own and pass for one of ours.
std::string oneLine(std::string_view value);

// The first `maxLines` lines of `text`; when there are more, a last line says
// how many were left out. Line feeds are kept as they are.
std::string firstLines(std::string_view text, std::size_t maxLines);

}  // namespace tarnwick::cli
