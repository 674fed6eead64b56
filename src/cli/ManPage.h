#pragma once

#include <iosfwd>

namespace tarnwick::cli {

// tarnwick-cli(1) in roff, made from the same text as the help: the general
// help, then each command's usage, summary and details.
void printManPage(std::ostream& out);

}  // namespace tarnwick::cli
