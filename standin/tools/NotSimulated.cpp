/*
 * Writes one line to standard error naming the tool, its Mac path and each argument in shell
 * quoting, then returns kNotSimulatedExitCode.
 */
#include <ostream>
#include <string>

#include "standin/tools/ToolContext.h"

namespace tarnwick::standin {

namespace {

// `text` quoted as a POSIX shell reads it back: 'it'\''s' for it's.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    // A quote closes the single-quoted run, adds an escaped quote and reopens it; every other
    // character, spaces and $ included, stays literal inside single quotes.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

int reportNotSimulated(ToolContext& context, const Arguments& arguments) {
    context.err << context.name << ": not simulated yet by the simulated Mac (" << context.macPath
                << ")";
    // With no arguments the line ends right after the closing parenthesis.
    if (!arguments.empty()) {
        context.err << "; arguments:";
        for (const auto& argument : arguments) context.err << ' ' << shellQuoted(argument);
    }
    context.err << '\n';
    return kNotSimulatedExitCode;
}

}  // namespace tarnwick::standin
