#include "cli/Commands.h"

#include <array>

namespace tarnwick::cli {

std::span<const Command* const> allCommands() {
    static const std::array<const Command*, 10> registry{
        &appsCommand,  &inspectCommand, &planCommand,    &scanCommand,    &uninstallCommand,
        &resetCommand, &cleanCommand,   &restoreCommand, &historyCommand, &keepCommand};
    return registry;
}

const Command* findCommand(std::string_view name) {
    for (const Command* command : allCommands())
        if (command->name == name) return command;
    return name == completeCommand.name ? &completeCommand : nullptr;
}

}  // namespace tarnwick::cli
