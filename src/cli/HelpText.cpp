#include "cli/HelpText.h"

#include <algorithm>
#include <vector>

#include "cli/Commands.h"
#include "cli/Terminal.h"
#include "cli/TextFit.h"
#include "cli/TextTable.h"

namespace tarnwick::cli {
namespace {

constexpr std::size_t kHelpColumns = 80;

// `words` after `lead`, as many to a line as fit, each following line
// indented under the first word (or by 8 columns when that is too far in).
std::string laidOut(const std::string& lead, const std::vector<std::string>& words,
                    std::string_view separator, std::size_t columns) {
    const std::size_t indent = displayWidth(lead) <= columns / 2 ? displayWidth(lead) : 8;
    std::string text = lead;
    std::size_t used = displayWidth(lead);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string word = words[i] + (i + 1 < words.size() ? std::string(separator) : "");
        const std::size_t width = displayWidth(word);
        if (used > indent && used + width > columns) {
            while (!text.empty() && text.back() == ' ') text.pop_back();
            text += "\n" + std::string(indent, ' ');
            used = indent;
        }
        text += word;
        used += width;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + "\n";
}

// A synopsis split where an option begins: "PATH [--include P]..." stays whole per option.
std::vector<std::string> synopsisWords(std::string_view synopsis) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < synopsis.size(); ++i) {
        if (synopsis[i] == ' ' && i + 1 < synopsis.size() && synopsis[i + 1] == '[') {
            words.push_back(word);
            word.clear();
        } else {
            word += synopsis[i];
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

}  // namespace

std::size_t helpColumns(const std::ostream& out) {
    return std::min(kHelpColumns, terminalColumns(out).value_or(kHelpColumns));
}

std::string generalHelp(std::size_t columns) {
    std::vector<std::string> names;
    for (const Command* command : allCommands()) names.emplace_back(command->name);
    names.emplace_back("help");
    std::size_t nameWidth = 0;
    for (const std::string& name : names) nameWidth = std::max(nameWidth, name.size() + 2);
    names.front() = "{" + names.front();
    names.back() += "}";
    std::string help = laidOut("Usage: tarnwick-cli ", names, "|", columns - 4);
    help.insert(help.size() - 1, " ...");

    help +=
        "\n"
        "Removes macOS applications with the files and registrations they leave behind,\n"
        "and the leftovers of applications that are already gone. Files always go to the\n"
        "Trash.\n"
        "\n"
        "Commands:\n";
    for (const Command* command : allCommands())
        help +=
            "  " + paddedToWidth(command->name, nameWidth) + std::string(command->summary) + "\n";
    help +=
        "  " + paddedToWidth("help", nameWidth) + "Show this help, or a command's (help COMMAND)\n";
    help +=
        "\n"
        "Run 'tarnwick-cli COMMAND --help' for a command's arguments and options.\n"
        "\n"
        "Options (before or after the command):\n"
        "  --root DIR   Manage the simulated Mac whose root folder is DIR (made by\n"
        "               tarnwick-simmac) instead of this system.\n"
        "  --wide       Full lines: do not fit tables and long lines to the terminal.\n"
        "  --json       Print JSON instead of text (after a command's name).\n"
        "  -h, --help   Show this help; after a command's name, that command's help.\n"
        "  --version    Show the program's version.\n"
        "\n"
        "Naming an application: inspect, plan and uninstall take the .app bundle's\n"
        "path, its name (\"Marigold Photos\") or its bundle identifier.\n"
        "\n"
        "Paths on a simulated Mac:\n"
        "  A path argument that starts with \"/\" and does not already lie below the root\n"
        "  is read as a macOS path on the simulated Mac: with --root /tmp/mac,\n"
        "  /Applications/Foo.app means /tmp/mac/Applications/Foo.app. A path below the\n"
        "  root is used as it is; a relative path is relative to the current folder; a\n"
        "  path starting with \"~\" is in the managed Mac's home folder; quote it\n"
        "  ('~/Applications/Foo.app'), or the shell puts your own home there.\n"
        "  Text output shows paths relative to the simulated Mac's root; --json shows\n"
        "  the real on-disk paths.\n"
        "\n"
        "Exit status: 0 success, 1 the operation failed (for example a bundle that\n"
        "cannot be read), 2 a usage error or a root that is not a simulated Mac.\n";
    return wrappedLines(help, columns);
}

std::string commandHelp(const Command& command, std::size_t columns) {
    const std::string lead = "Usage: tarnwick-cli [--root DIR] " + std::string(command.name) + " ";
    const std::string help = laidOut(lead, synopsisWords(command.synopsis), " ", columns) + "\n" +
                             std::string(command.summary) + ".\n\n" + std::string(command.details);
    return wrappedLines(help, columns);
}

}  // namespace tarnwick::cli
