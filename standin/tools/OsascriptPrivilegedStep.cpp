// Tarnwick's one administrator script: `do shell script` of the privileged
// program (item 1 of argv) with items 3… as its arguments, as root, after the
// prompt item 2 holds. The simulated Mac runs nothing else as root: the
// program must be Tarnwick's own, by name and by absolute path.
#include <unistd.h>

#include "core/gate/PrivilegedSteps.h"
#include "core/system/CommandRunner.h"
#include "core/text/TextUtilities.h"
#include "standin/tools/OsascriptScripts.h"

namespace tarnwick::standin::osascript {
namespace {

constexpr double kShellTimeoutSeconds = 110;

ShellOutcome runPrivilegedProgram(ToolContext&, const std::vector<std::string>& argv) {
    const std::string& program = argv[0];
    if (program.empty() || program.front() != '/' ||
        text::lastPathComponent(program) != gate::kPrivilegedProgramName)
        return {126,
                "simulated Mac: only Tarnwick's privileged program runs as root, not " + program};
    // `with administrator privileges` runs the command as root through and through.
    if (::geteuid() == 0 && ::setuid(0) != 0) return {1, "simulated Mac: cannot become root"};
    const std::vector<std::string> arguments(argv.begin() + 2, argv.end());
    const CommandResult result = CommandRunner::run(program, arguments, kShellTimeoutSeconds);
    if (result.exitCode == 0) return {0, ""};
    return {result.exitCode < 0 ? 127 : result.exitCode,
            text::trimmedWhitespaceAndNewlines(result.stderr)};
}

}  // namespace

const AdministratorScript kPrivilegedStepScript{
    "privileged step",
    gate::kAdministratorScript,
    2,
    runPrivilegedProgram,
};

}  // namespace tarnwick::standin::osascript
