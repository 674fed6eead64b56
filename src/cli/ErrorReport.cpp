#include "cli/ErrorReport.h"

#include <ostream>

#include "cli/DisplayPaths.h"
#include "cli/TerminalText.h"

namespace tarnwick::cli {

Failure failureOf(const TarnwickError& error) {
    Failure failure{error.description(), std::nullopt, {}};
    if (error.underlying() && !error.underlying()->description.empty())
        failure.cause = error.underlying()->description;
    return failure;
}

void printFailure(std::ostream& err, const Host* host, const Failure& failure) {
    auto line = [&](std::string_view label, const std::string& text) {
        const std::string shown = host ? withDisplayPaths(*host, text) : text;
        err << "tarnwick-cli: " << label << terminalSafe(shown, false) << '\n';
    };
    line("", failure.description);
    if (failure.cause) line("cause: ", *failure.cause);
    for (const auto& hint : failure.hints) line("hint: ", hint);
}

std::string quotedForShell(std::string_view text) {
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789/._-+,:@%") == std::string_view::npos;
    if (plain) return std::string(text);
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace tarnwick::cli
