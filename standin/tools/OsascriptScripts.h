#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "standin/tools/ToolContext.h"

// The administrator scripts the simulated Mac's osascript knows. Each one is
// recognised by its exact text and performs its effect with root rights, with
// every value taken from the argument vector, as the script's own shell
// command would with its quoted values.
namespace tarnwick::standin::osascript {

// What a `do shell script … with administrator privileges` ended with.
struct ShellOutcome {
    int status = 0;     // the shell's exit status
    std::string error;  // what the shell printed on standard error
};

struct AdministratorScript {
    std::string_view name;         // for messages
    std::string_view text;         // exactly as the product passes it
    std::size_t minimumArguments;  // fewer make the script fail on "item N of argv"
    ShellOutcome (*perform)(ToolContext& context, const std::vector<std::string>& argv);
};

// Every known script; a later one is one more entry and one more source file.
std::span<const AdministratorScript> administratorScripts();

// Tarnwick's administrator script: its privileged program, run as root.
extern const AdministratorScript kPrivilegedStepScript;

}  // namespace tarnwick::standin::osascript
