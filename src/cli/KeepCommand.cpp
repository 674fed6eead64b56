#include <ostream>

#include "cli/Commands.h"
#include "cli/PathArguments.h"
#include "cli/RecordJson.h"
#include "cli/TerminalText.h"
#include "core/userdata/KeepList.h"

namespace tarnwick::cli {
namespace {

int runKeep(CommandContext& context, const std::vector<std::string>& arguments) {
    const auto parsed = parseArguments(keepCommand, arguments, {"--json"});
    if (parsed.positionals.empty())
        throw UsageError("keep: expected add, remove or list; see tarnwick-cli keep --help");
    const std::string& verb = parsed.positionals.front();
    const Host& host = context.host();
    if (verb == "list") {
        if (parsed.positionals.size() != 1) throw UsageError("keep: list takes nothing else");
        const auto read = UserData::readKeepList(host);
        if (read.problem) {
            context.err << "tarnwick-cli: keep: " << terminalSafe(*read.problem, false) << "\n";
            return kExitFailure;
        }
        if (parsed.has("--json")) {
            context.out << dumpJson(
                Json{{"paths", read.list.paths}, {"identifiers", read.list.identifiers}});
            return kExitSuccess;
        }
        if (read.list.empty()) context.out << "Nothing is kept.\n";
        std::string text;
        for (const auto& path : read.list.paths) text += "  " + host.displayPath(path) + "\n";
        for (const auto& identifier : read.list.identifiers) text += "  " + identifier + "\n";
        context.out << terminalSafe(text, true);
        return kExitSuccess;
    }
    if (verb != "add" && verb != "remove")
        throw UsageError("keep: unknown action \"" + verb + "\"; expected add, remove or list");
    if (parsed.positionals.size() != 2)
        throw UsageError("keep: " + verb + " takes one PATH or IDENTIFIER");
    std::string entry = parsed.positionals[1];
    const bool isPath = !UserData::isIdentifierEntry(entry);
    if (isPath && !entry.starts_with('~')) entry = resolvePathArgument(context, entry);
    const std::string error = verb == "add" ? UserData::addToKeepList(host, entry)
                                            : UserData::removeFromKeepList(host, entry);
    if (!error.empty()) {
        context.err << "tarnwick-cli: keep: " << terminalSafe(error, false) << "\n";
        return kExitFailure;
    }
    const std::string shown = isPath && !entry.starts_with('~') ? host.displayPath(entry) : entry;
    context.out << terminalSafe((verb == "add" ? "Kept: " : "No longer kept: ") + shown + "\n",
                                true);
    return kExitSuccess;
}

}  // namespace

const Command keepCommand{
    "keep",
    "add PATH|IDENTIFIER | remove PATH|IDENTIFIER | list [--json]",
    "Places and identifiers Tarnwick must never touch",
    "Keeps a list in ~/Library/Application Support/Tarnwick/Keep.json. A kept path\n"
    "keeps everything at or below it, however a path spells it (letter case, \"..\",\n"
    "/private, links); a kept identifier (com.example.app) keeps every item named\n"
    "by it or an identifier below it. Kept items never appear in plans or scans,\n"
    "and uninstall --include and clean refuse them with the reason. restore may\n"
    "still put a kept item back.\n"
    "\n"
    "A word without \"/\" that looks like com.example.app is an identifier;\n"
    "anything else is a path.\n"
    "\n"
    "Options:\n"
    "  --json   With list: print {\"paths\": [...], \"identifiers\": [...]}.\n"
    "\n"
    "Exit status 0; 1 when the list cannot be read or written (a damaged list is\n"
    "never overwritten); 2 for a usage error.\n",
    runKeep,
};

}  // namespace tarnwick::cli
