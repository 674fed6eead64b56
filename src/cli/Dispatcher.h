#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarnwick::cli {

// The whole program behind main(): global options, the command, its exit status.
int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// The help of the whole program ("tarnwick-cli --help"); the man page is made from it too.
void printGeneralHelp(std::ostream& out);

}  // namespace tarnwick::cli
