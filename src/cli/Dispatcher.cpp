#include "cli/Dispatcher.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "cli/ErrorReport.h"
#include "cli/HelpText.h"
#include "cli/ManPage.h"
#include "cli/Suggestion.h"
#include "cli/TerminalText.h"

namespace tarnwick::cli {

namespace {

constexpr std::string_view kGeneralHelpHint = "run 'tarnwick-cli --help' for usage";

struct Invocation {
    std::optional<std::string> root;
    bool help = false;
    bool man = false;
    bool version = false;
    bool wide = false;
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
        } else if (argument == "--wide") {
            invocation.wide = true;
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
        if (!invocation.command) {
            std::vector<std::string_view> names{"help"};
            for (const Command* command : allCommands()) names.push_back(command->name);
            const auto meant = nearestTo(*commandName, names);
            throw UsageError("unknown command '" + *commandName + "'" +
                             (meant ? " (did you mean '" + *meant + "'?)"
                                    : " (commands: " + commandNames() + ")") +
                             "; " + std::string(kGeneralHelpHint));
        }
    }
    return invocation;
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
            const std::size_t columns = helpColumns(out);
            out << (invocation.command ? commandHelp(*invocation.command, columns)
                                       : generalHelp(columns));
            return kExitSuccess;
        }
        if (!invocation.command) {
            if (!invocation.commandArguments.empty()) {
                const std::string& option = invocation.commandArguments.front();
                throw UsageError("unknown option '" + option + "'" +
                                 didYouMean(option, kGlobalOptions) + "; " +
                                 std::string(kGeneralHelpHint));
            }
            throw UsageError("no command given (commands: " + commandNames() + "); " +
                             std::string(kGeneralHelpHint));
        }
        context.emplace(invocation.root, out, err, invocation.wide);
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
