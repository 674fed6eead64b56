#include <algorithm>
#include <ostream>

#include "cli/Commands.h"
#include "cli/RecordJson.h"
#include "cli/TerminalText.h"
#include "cli/TextTable.h"
#include "core/text/ByteCount.h"
#include "core/userdata/History.h"

namespace tarnwick::cli {
namespace {

const char* kindText(UserData::RemovalKind kind) {
    return kind == UserData::RemovalKind::uninstall ? "uninstall" : "leftovers";
}

Json entryJson(const Host& host, const UserData::HistoryEntry& entry) {
    if (entry.problem)
        return Json{{"id", entry.id}, {"readable", false}, {"problem", *entry.problem}};
    return Json{
        {"id", entry.id},
        {"readable", true},
        {"savedAt", entry.savedAt},
        {"kind", kindText(entry.kind)},
        {"subject", entry.subject},
        {"itemCount", entry.itemCount},
        {"bytes", entry.bytes},
        {"puttableBackCount", UserData::puttableBackCount(host, entry.actions)},
    };
}

int runHistory(CommandContext& context, const std::vector<std::string>& arguments) {
    const auto parsed = parseArguments(historyCommand, arguments, {"--json", "--forget"});
    const Host& host = context.host();
    if (parsed.has("--forget")) {
        requirePositionals(historyCommand, parsed, 1, "the ID of the entry to forget");
        const std::string error = UserData::forgetHistoryEntry(host, parsed.positionals.front());
        if (!error.empty()) throw UsageError("history: " + error);
        context.out << terminalSafe(
            "Forgot " + parsed.positionals.front() + " (the Trash was not touched).\n", true);
        return kExitSuccess;
    }
    requirePositionals(historyCommand, parsed, 0, "");
    const auto listing = UserData::readHistory(host);
    if (listing.error)
        context.err << "tarnwick-cli: history: " << terminalSafe(*listing.error, false) << "\n";
    if (parsed.has("--json")) {
        Json entries = Json::array();
        for (const auto& entry : listing.entries) entries.push_back(entryJson(host, entry));
        context.out << dumpJson(entries);
        return listing.error ? kExitFailure : kExitSuccess;
    }
    if (listing.entries.empty()) {
        if (!listing.error) context.out << "No removals yet.\n";
        return listing.error ? kExitFailure : kExitSuccess;
    }
    TextTable table({"ID", "WHEN (UTC)", "KIND", "WHAT", "ITEMS", "SIZE", "CAN PUT BACK"});
    for (const auto& entry : listing.entries) {
        if (entry.problem) {
            table.addRow({entry.id, "-", "-", "unreadable: " + *entry.problem});
            continue;
        }
        std::string when = entry.savedAt;
        std::replace(when.begin(), when.end(), 'T', ' ');
        if (when.ends_with('Z')) when.pop_back();
        table.addRow({entry.id, when, kindText(entry.kind), entry.subject,
                      std::to_string(entry.itemCount), text::formatBytes(entry.bytes),
                      std::to_string(UserData::puttableBackCount(host, entry.actions))});
    }
    table.print(context.out);
    context.out << "\ntarnwick-cli restore ID puts back what can go back; history --forget ID "
                   "removes an entry.\n";
    return listing.error ? kExitFailure : kExitSuccess;
}

}  // namespace

const Command historyCommand{
    "history",
    "[--json] | --forget ID",
    "List past removals, which restore can put back",
    "Every uninstall and leftover removal that changed something saves its report\n"
    "in ~/Library/Application Support/Tarnwick/History. This lists them, newest\n"
    "first: when, what, how many items went, their size, and how many can still\n"
    "be put back (still in the Trash, unchanged, their places free). A file there\n"
    "that cannot be read is listed as unreadable with the reason. Entries stay\n"
    "until you forget them.\n"
    "\n"
    "Options:\n"
    "  --json        Print an array of entries: id, readable, then savedAt, kind\n"
    "                (uninstall or leftovers), subject, itemCount, bytes and\n"
    "                puttableBackCount, or problem for an unreadable one.\n"
    "  --forget ID   Remove the entry ID from the history (nothing in the Trash\n"
    "                changes).\n"
    "\n"
    "Exit status 0; 1 when the history folder cannot be read; 2 for a usage error\n"
    "or an ID that names no entry.\n",
    runHistory,
};

}  // namespace tarnwick::cli
