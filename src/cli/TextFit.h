#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick::cli {

// Fitting text that is already terminal-safe into a number of terminal
// columns. Cuts fall between characters, never inside one.

// `text` when it fits; else its start and "…" in `columns` columns.
std::string elidedAtEnd(std::string_view text, std::size_t columns);

// A path that does not fit keeps its start and its last component, the part a
// person recognises, with "…" between: "/Users/alex/…/com.vendor.app.plist".
// A last component that alone is too long keeps its own start and end.
std::string elidedPath(std::string_view path, std::size_t columns);

// Every line wider than `columns` broken at spaces or after "/", the
// continuation indented under the line's own text (two more columns); a word
// without such a break is cut where the line ends.
std::string wrappedLines(std::string_view text, std::size_t columns);

}  // namespace tarnwick::cli
