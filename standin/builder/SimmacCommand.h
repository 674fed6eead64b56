#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarnwick::standin {

// The command line of tarnwick-simmac (arguments without the program name):
//   build DESCRIPTION.json DIR
//   check DESCRIPTION.json
//   generate --apps N [--files-per-app F] [--orphans O] [--seed S] (DIR | --print)
//   --help
// Returns the exit status: 0 done, 1 the build or description failed, 2 usage error.
int runSimmacCommand(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err);

}  // namespace tarnwick::standin
