#pragma once

#include <span>
#include <string_view>

#include "cli/Command.h"

namespace tarnwick::cli {

// Each defined in its own <Name>Command.cpp.
extern const Command appsCommand;
extern const Command cleanCommand;
extern const Command completeCommand;  // for shell completions; not in the help
extern const Command historyCommand;
extern const Command inspectCommand;
extern const Command keepCommand;
extern const Command planCommand;
extern const Command resetCommand;
extern const Command restoreCommand;
extern const Command scanCommand;
extern const Command uninstallCommand;

// Every command, in the order the help lists them.
std::span<const Command* const> allCommands();
// Any command by name, the hidden ones included.
const Command* findCommand(std::string_view name);

}  // namespace tarnwick::cli
