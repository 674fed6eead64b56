#include "cli/Dispatcher.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "cli/ErrorReport.h"
#include "cli/ManPage.h"
#include "cli/TerminalText.h"

namespace tarnwick::cli {

namespace {

constexpr std::string_view kGeneralHelpHint = "run 'tarnwick-cli --help' for usage";

struct Invocation {
    std::optional<std::string> root;
    bool help = false;
    bool man = false;
    bool version = false;
    const Command* command = nullptr;
    std::vector<std::string> commandArguments;
};

std::string commandNames() {
    std::string names;
    for (const Command* command : allCommands()) {
        if (!names.empty()) names += ", ";
        names += command->name;
    }
    return names;
}

void setRoot(Invocation& invocation, const std::string& value) {
    if (invocation.root) throw UsageError("--root given more than once; pass a single folder");
    if (value.empty()) throw UsageError("--root needs the folder of a simulated Mac (--root DIR)");
    invocation.root = value;
}

// Global options may stand before or after the command name; everything
// else after the name belongs to the command, and "--" hands the rest over
// untouched.
Invocation parseInvocation(const std::vector<std::string>& arguments) {
    Invocation invocation;
    std::optional<std::string> commandName;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded) {
            if (commandName)
                invocation.commandArguments.push_back(argument);
            else
                commandName = argument;
        } else if (argument == "--") {
            optionsEnded = true;
            if (commandName) invocation.commandArguments.push_back(argument);
        } else if (argument == "--root") {
            if (i + 1 == arguments.size())
                throw UsageError("--root needs the folder of a simulated Mac (--root DIR)");
            setRoot(invocation, arguments[++i]);
        } else if (argument.starts_with("--root=")) {
            setRoot(invocation, argument.substr(7));
        } else if (argument == "--help" || argument == "-h") {
            invocation.help = true;
        } else if (argument == "--version" && !commandName) {
            invocation.version = true;
        } else if (!commandName && !argument.starts_with("-")) {
            commandName = argument;
        } else {
            invocation.commandArguments.push_back(argument);
        }
    }
    // "help" and "help COMMAND" are "--help" and "COMMAND --help".
    if (commandName == "help") {
        invocation.help = true;
        commandName.reset();
        auto& rest = invocation.commandArguments;
        if (rest.size() == 1 && rest.front() == "--man") {
            invocation.man = true;
            rest.clear();
        }
        if (!rest.empty() && !rest.front().starts_with("-")) {
            commandName = rest.front();
            rest.erase(rest.begin());
        }
        if (!rest.empty())
            throw UsageError("help takes at most one command name (help [COMMAND]); " +
                             std::string(kGeneralHelpHint));
    }
    if (commandName) {
        invocation.command = findCommand(*commandName);
        if (!invocation.command)
            throw UsageError("unknown command '" + *commandName + "' (commands: " + commandNames() +
                             "); " + std::string(kGeneralHelpHint));
    }
    return invocation;
}

}  // namespace

void printGeneralHelp(std::ostream& out) {
    out << "Usage: tarnwick-cli [--root DIR] COMMAND [OPTIONS]\n"
           "\n"
           "Lists and inspects the macOS applications that Tarnwick manages.\n"
           "\n"
           "Commands:\n";
    std::vector<std::pair<std::string, std::string_view>> lines;
    for (const Command* command : allCommands())
        lines.emplace_back(std::string(command->name) + " " + std::string(command->synopsis),
                           command->summary);
    lines.emplace_back("help [COMMAND]", "Show this help, or the help of one command");
    std::size_t width = 0;
    for (const auto& [usage, summary] : lines) width = std::max(width, usage.size());
    for (const auto& [usage, summary] : lines)
        out << "  " << usage << std::string(width - usage.size() + 2, ' ') << summary << "\n";
    out << "\n"
           "Options:\n"
           "  --root DIR   Manage the simulated Mac whose root folder is DIR (made by\n"
           "               tarnwick-simmac) instead of this system.\n"
           "  --json       Print JSON instead of text (after a command's name).\n"
           "  -h, --help   Show this help; after a command's name, that command's help.\n"
           "  --version    Show the program's version.\n"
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
}

namespace {

void printCommandHelp(const Command& command, std::ostream& out) {
    out << "Usage: tarnwick-cli [--root DIR] " << command.name << " " << command.synopsis << "\n\n"
        << command.summary << ".\n\n"
        << command.details;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err) {
    std::optional<CommandContext> context;
    // A failure of the operation: what failed, why, and any advice gathered on the way.
    auto reportFailure = [&](Failure failure) {
        out.flush();
        const Host* host = context ? context->openedHost() : nullptr;
        if (context)
            failure.hints.insert(failure.hints.end(), context->hints().begin(),
                                 context->hints().end());
        printFailure(err, host, failure);
        return kExitFailure;
    };
    try {
        Invocation invocation = parseInvocation(arguments);
        if (invocation.version && !invocation.help) {
            if (!invocation.commandArguments.empty())
                throw UsageError("--version takes nothing else; " + std::string(kGeneralHelpHint));
            out << "tarnwick-cli " << TARNWICK_VERSION << "\n";
            return kExitSuccess;
        }
        if (invocation.man) {
            printManPage(out);
            return kExitSuccess;
        }
        if (invocation.help) {
            if (invocation.command)
                printCommandHelp(*invocation.command, out);
            else
                printGeneralHelp(out);
            return kExitSuccess;
        }
        if (!invocation.command) {
            if (!invocation.commandArguments.empty())
                throw UsageError("unknown option '" + invocation.commandArguments.front() + "'; " +
                                 std::string(kGeneralHelpHint));
            throw UsageError("no command given (commands: " + commandNames() + "); " +
                             std::string(kGeneralHelpHint));
        }
        context.emplace(invocation.root, out, err);
        return invocation.command->run(*context, invocation.commandArguments);
    } catch (const UsageError& error) {
        out.flush();
        err << "tarnwick-cli: " << terminalSafe(error.what(), false) << "\n";
        return kExitUsage;
    } catch (const TarnwickError& error) {
        return reportFailure(failureOf(error));
    } catch (const std::exception& error) {
        return reportFailure(Failure{error.what(), std::nullopt, {}});  // unforeseen
    }
}

}  // namespace tarnwick::cli
