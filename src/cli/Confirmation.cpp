#include "cli/Confirmation.h"

#include <iostream>
#include <string>

#include "cli/Command.h"
#include "cli/Terminal.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::cli {

bool confirmed(std::ostream& out, std::string_view command, std::string_view question,
               std::string_view whatYesDoes) {
    if (!inputIsTerminal())
        throw UsageError(std::string(command) +
                         ": standard input is not a terminal, so nothing can be confirmed; "
                         "pass --yes to " +
                         std::string(whatYesDoes) + " without asking");
    out << '\n' << question << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    answer = text::asciiLowercased(text::trimmedWhitespace(answer));
    return answer == "y" || answer == "yes";
}

}  // namespace tarnwick::cli
