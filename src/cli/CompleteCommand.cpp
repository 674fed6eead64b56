// "complete": what the shell completions ask for; not listed in the help.
#include <ostream>
#include <set>

#include "cli/Commands.h"
#include "cli/ScanMemory.h"
#include "core/inspector/AppInspector.h"
#include "core/userdata/History.h"

namespace tarnwick::cli {
namespace {

// Options a command takes, read from its own help ("  --name ..." lines), so the
// completions never drift from the help.
std::vector<std::string> optionsOf(const Command& command) {
    std::vector<std::string> options;
    std::set<std::string> seen;
    std::string_view details = command.details;
    while (!details.empty()) {
        const auto end = details.find('\n');
        std::string_view line = details.substr(0, end);
        details = end == std::string_view::npos ? std::string_view() : details.substr(end + 1);
        const auto start = line.find_first_not_of(' ');
        if (start == std::string_view::npos || start < 2 || !line.substr(start).starts_with("--"))
            continue;
        line = line.substr(start);
        const auto stop = line.find_first_of(" =");
        std::string option(line.substr(0, stop));
        if (option.size() > 2 && seen.insert(option).second) options.push_back(option);
    }
    for (const char* always : {"--help", "--root"})
        if (seen.insert(always).second) options.push_back(always);
    return options;
}

int runComplete(CommandContext& context, const std::vector<std::string>& arguments) {
    // A completion must never print an error into the shell's line.
    try {
        const std::string what = arguments.empty() ? "" : arguments.front();
        if (what == "commands") {
            for (const Command* command : allCommands()) context.out << command->name << '\n';
            context.out << "help\n";
        } else if (what == "options" && arguments.size() == 2) {
            if (const Command* command = findCommand(arguments[1]))
                for (const std::string& option : optionsOf(*command)) context.out << option << '\n';
        } else if (what == "sort-orders") {
            context.out << "name\nsize\nused\n";
        } else if (what == "apps") {
            const Host& host = context.host();
            for (const InstalledApp& app : AppInspector::listInstalledApps(host))
                context.out << host.displayPath(app.path) << '\n';
        } else if (what == "history") {
            for (const auto& entry : UserData::readHistory(context.host()).entries)
                if (!entry.problem) context.out << entry.id << '\n';
        } else if (what == "groups") {
            for (const std::string& id : rememberedScanGroups(context.host()))
                context.out << id << '\n';
        } else {
            return kExitUsage;
        }
    } catch (...) {
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace

const Command completeCommand{
    "complete",
    "commands | options COMMAND | sort-orders | apps | groups | history",
    "Words for the shell completions",
    "Prints one word a line: the commands, a command's options, the orders of\n"
    "apps --sort, the installed applications' paths, the leftover groups of the\n"
    "last scan of this Mac, or the ids of its removal history. Used by the\n"
    "completions of zsh, bash and fish.\n",
    runComplete,
};

}  // namespace tarnwick::cli
