#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "cli/Command.h"

namespace tarnwick::cli {

// Help is made from the command registry, so a new command appears in it by
// its registry line alone. Lines fit `columns`.

// The width help is laid out for: 80 columns, or a narrower terminal's width.
std::size_t helpColumns(const std::ostream& out);

// The program's help; its first line names every command.
std::string generalHelp(std::size_t columns);

// One command's help: its usage, summary and details.
std::string commandHelp(const Command& command, std::size_t columns);

}  // namespace tarnwick::cli
