#include "cli/ManPage.h"

#include <ostream>
#include <sstream>
#include <string>

#include "cli/Commands.h"
#include "cli/Dispatcher.h"

namespace tarnwick::cli {
namespace {

// A line of help text as roff reads it: backslashes doubled, a leading "." or
// "'" kept from being a request, and "-" as a real hyphen-minus.
std::string roffLine(const std::string& line) {
    std::string out;
    if (!line.empty() && (line.front() == '.' || line.front() == '\'')) out += "\\&";
    for (char c : line) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// The help's own line breaks and indentation, kept as written.
void preformatted(std::ostream& out, const std::string& text) {
    out << ".nf\n";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out << roffLine(line) << '\n';
    out << ".fi\n";
}

}  // namespace

void printManPage(std::ostream& out) {
    std::ostringstream help;
    printGeneralHelp(help);
    std::string general = help.str();
    // The usage line is the synopsis; the rest describes the program.
    const auto firstBreak = general.find("\n\n");
    const std::string usage = general.substr(0, general.find('\n'));
    const std::string rest = firstBreak == std::string::npos ? "" : general.substr(firstBreak + 2);

    out << ".TH TARNWICK\\-CLI 1 \"\" \"tarnwick-cli " << TARNWICK_VERSION
        << "\" \"User Commands\"\n"
        << ".SH NAME\n"
        << "tarnwick\\-cli \\- remove macOS applications and the files they leave behind\n"
        << ".SH SYNOPSIS\n";
    preformatted(out, usage.substr(usage.find("tarnwick-cli")));
    for (const Command* command : allCommands())
        preformatted(out, "tarnwick-cli [--root DIR] " + std::string(command->name) + " " +
                              std::string(command->synopsis));
    out << ".SH DESCRIPTION\n";
    preformatted(out, rest);
    out << ".SH COMMANDS\n";
    for (const Command* command : allCommands()) {
        out << ".SS " << roffLine(std::string(command->name)) << "\n";
        out << roffLine(std::string(command->summary)) << ".\n.PP\n";
        preformatted(out, std::string(command->details));
    }
    out << ".SH SEE ALSO\n"
        << "tarnwick\\-cli help COMMAND\n";
}

}  // namespace tarnwick::cli
