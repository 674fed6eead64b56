#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>

namespace tarnwick::cli {

// Whether `stream` writes to a terminal: only the program's own standard
// output and standard error can, and only while their descriptor is one. The
// one check every command makes before progress, questions or fitted lines.
bool isTerminal(const std::ostream& stream);

// Whether standard input is a terminal, so a question can be answered.
bool inputIsTerminal();

// The columns of the terminal `stream` writes to; nothing when it is no
// terminal. A terminal that reports no size counts as 80 columns.
std::optional<std::size_t> terminalColumns(const std::ostream& stream);

}  // namespace tarnwick::cli
