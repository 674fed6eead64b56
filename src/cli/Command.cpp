#include "cli/Command.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "cli/ErrorReport.h"
#include "cli/Suggestion.h"
#include "cli/Terminal.h"
#include "cli/TerminalText.h"
#include "cli/TextFit.h"

namespace tarnwick::cli {

CommandContext::CommandContext(std::optional<std::string> rootArgument, std::ostream& out,
                               std::ostream& err, bool wide)
    : out(out), err(err), rootArgument_(std::move(rootArgument)), wide_(wide) {}

std::optional<std::size_t> CommandContext::columnsOf(const std::ostream& stream) const {
    if (wide_) return std::nullopt;
    return terminalColumns(stream);
}

void CommandContext::write(std::ostream& stream, std::string_view text) const {
    const std::string safe = terminalSafe(text, true);
    const auto columns = columnsOf(stream);
    stream << (columns ? wrappedLines(safe, *columns) : safe);
}

const Host& CommandContext::host() {
    if (!host_) {
        if (!rootArgument_) {
            host_ = realHost();
        } else {
            auto opened = openSimulatedHost(*rootArgument_);
            if (auto* error = std::get_if<HostOpenError>(&opened))
                throw UsageError(error->message +
                                 "; pass --root the folder of a simulated Mac "
                                 "(one made by tarnwick-simmac)");
            host_ = std::get<Host>(std::move(opened));
        }
    }
    return *host_;
}

bool ParsedArguments::has(std::string_view option) const {
    return std::find(options.begin(), options.end(), option) != options.end();
}

std::vector<std::string> ParsedArguments::valuesOf(std::string_view option) const {
    std::vector<std::string> found;
    for (const auto& [name, value] : values)
        if (name == option) found.push_back(value);
    return found;
}

namespace {

std::string helpHint(const Command& command) {
    return "run 'tarnwick-cli " + std::string(command.name) + " --help' for usage";
}

// A path with spaces typed unquoted reaches the program as several words:
// the last expected positional looks like a path and the extra words do not
// start a path of their own. Their join is what was meant.
std::optional<std::string> pathSplitAtSpaces(const ParsedArguments& parsed, std::size_t count) {
    if (count == 0) return std::nullopt;
    const std::string& first = parsed.positionals[count - 1];
    const bool pathLike = first.find('/') != std::string::npos || first.starts_with("~");
    if (!pathLike) return std::nullopt;
    std::string joined = first;
    for (std::size_t i = count; i < parsed.positionals.size(); ++i) {
        const std::string& word = parsed.positionals[i];
        if (word.starts_with("/") || word.starts_with("~")) return std::nullopt;
        joined += " " + word;
    }
    return joined;
}

}  // namespace

ParsedArguments parseArguments(const Command& command, const std::vector<std::string>& arguments,
                               const std::vector<std::string_view>& knownOptions,
                               const std::vector<std::string_view>& valueOptions) {
    auto known = [](const std::vector<std::string_view>& list, const std::string& argument) {
        return std::find(list.begin(), list.end(), argument) != list.end();
    };
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.empty() || argument.front() != '-' || argument == "-") {
            parsed.positionals.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (known(knownOptions, argument)) {
            parsed.options.push_back(argument);
        } else if (known(valueOptions, argument)) {
            if (i + 1 == arguments.size())
                throw UsageError(std::string(command.name) + ": " + argument + " needs a value; " +
                                 helpHint(command));
            parsed.values.emplace_back(argument, arguments[++i]);
        } else {
            std::vector<std::string_view> candidates(knownOptions);
            candidates.insert(candidates.end(), valueOptions.begin(), valueOptions.end());
            candidates.insert(candidates.end(), std::begin(kGlobalOptions),
                              std::end(kGlobalOptions));
            throw UsageError(std::string(command.name) + ": unknown option '" + argument + "'" +
                             didYouMean(argument, candidates) + "; " + helpHint(command));
        }
    }
    return parsed;
}

void requirePositionals(const Command& command, const ParsedArguments& parsed, std::size_t count,
                        std::string_view what) {
    const auto given = parsed.positionals.size();
    if (given == count) return;
    std::string message = std::string(command.name) + ": ";
    if (given < count) {
        message += "missing " + std::string(what);
    } else {
        message += "unexpected argument '" + parsed.positionals[count] + "'";
        if (auto joined = pathSplitAtSpaces(parsed, count))
            message += "; if it is the rest of a path with a space, quote the whole path: " +
                       quotedForShell(*joined);
    }
    throw UsageError(message + " (usage: tarnwick-cli [--root DIR] " + std::string(command.name) +
                     " " + std::string(command.synopsis) + ")");
}

}  // namespace tarnwick::cli
