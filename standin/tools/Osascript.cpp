// The stand-in for macOS's `osascript`: it knows Tarnwick's administrator
// scripts (OsascriptScripts.h), simulates the authentication prompt as the
// simulated Mac says (approved, cancelled, or left open), and prints errors the
// way osascript does: "START:END: execution error: MESSAGE (NUMBER)", exit 1.
//   osascript -e SCRIPT [-e SCRIPT…] ARGUMENT…   (the first argument may not begin with "-")
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "standin/common/SimulatedState.h"
#include "standin/tools/OsascriptScripts.h"
#include "standin/tools/ToolSupport.h"

namespace fs = std::filesystem;

namespace tarnwick::standin {
namespace osascript {

std::span<const AdministratorScript> administratorScripts() {
    static const std::array<AdministratorScript, 1> scripts{{kPrivilegedStepScript}};
    return scripts;
}

}  // namespace osascript

namespace {

constexpr int kExecutionError = 1;

// Where osascript's messages place the failing statement: the `do shell script` line.
std::pair<std::size_t, std::size_t> statementRange(std::string_view script) {
    const auto start = script.find("do shell script");
    if (start == std::string_view::npos) return {0, script.size()};
    const auto end = script.find('\n', start);
    return {start, end == std::string_view::npos ? script.size() : end};
}

int executionError(ToolContext& context, std::string_view script, const std::string& message,
                   long number) {
    const auto [start, end] = statementRange(script);
    context.err << start << ':' << end << ": execution error: " << message << " (" << number
                << ")\n";
    return kExecutionError;
}

std::string promptAnswer(const ToolContext& context) {
    PlistHandle prompt = readStateDictionary(context.host, state::kAdminPrompt);
    return stringMember(prompt.get(), "Answer").value_or("approve");
}

}  // namespace

int runOsascript(ToolContext& context, const Arguments& arguments) {
    std::string script;
    bool haveScript = false;
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // osascript does not document "--" as the end of its options: it may
        // hand it to the script as item 1, shifting every argument by one.
        if (argument == "--") {
            context.err << "osascript (simulated): \"--\" is refused: osascript does not "
                           "document it as the end of options, so the script's arguments "
                           "could shift by one\n";
            return kExecutionError;
        }
        if (argument == "-e" && i + 1 < arguments.size()) {
            if (haveScript) script += '\n';
            script += arguments[++i];
            haveScript = true;
        } else if (argument.starts_with("-")) {
            context.err << "osascript: illegal option -- " << argument.substr(1) << '\n'
                        << "usage: osascript [-l language] [-e script] [-i] [-s {ehso}] "
                           "[programfile] [argument ...]\n";
            return kExecutionError;
        } else {
            break;
        }
    }
    if (!haveScript) {
        context.err << "osascript (simulated): only scripts given with -e are run\n";
        return kExecutionError;
    }
    const std::vector<std::string> argv(arguments.begin() + static_cast<long>(i), arguments.end());

    const osascript::AdministratorScript* known = nullptr;
    for (const auto& candidate : osascript::administratorScripts())
        if (candidate.text == script) known = &candidate;
    if (!known)
        return executionError(context, script,
                              "The simulated Mac runs only Tarnwick's administrator scripts.",
                              -2700);
    if (argv.size() < known->minimumArguments)
        return executionError(
            context, script,
            "Can\u2019t get item " + std::to_string(argv.size() + 1) + " of argv. Invalid index.",
            -1719);

    {
        // Whoever counts prompts creates the log first; it is written before the answer.
        const std::string logPath = context.host.path(state::kAdminPromptLog);
        std::error_code ignored;
        if (fs::exists(logPath, ignored))
            std::ofstream(logPath, std::ios::app) << known->name << '\n';
    }
    const std::string answer = promptAnswer(context);
    if (answer == "cancel") return executionError(context, script, "User canceled.", -128);
    if (answer == "hang")
        for (;;) ::pause();  // the prompt stays open until the caller gives up

    const auto outcome = known->perform(context, argv);
    if (outcome.status == 0) return 0;
    return executionError(
        context, script,
        outcome.error.empty() ? "The command exited with a non-zero status." : outcome.error,
        outcome.status);
}

}  // namespace tarnwick::standin
