/*
 * Runs the scan command. It scans the host for leftovers of removed applications with a progress
 * line, drops the items the user keeps, remembers the group identifiers for shell completion, and
 * then prints the result as JSON or as text. In text mode printResult writes a heading, one table
 * per group, the unreadable folders and the protected-application count. printNextStep then adds a
 * ready-to-copy clean command for the first group. Once the scan returns, the command exits with
 * success.
 */
#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/ErrorReport.h"
#include "cli/ProgressLine.h"
#include "cli/RecordJson.h"
#include "cli/ScanMemory.h"
#include "cli/TerminalText.h"
#include "cli/TextTable.h"
#include "cli/UserDataSteps.h"
#include "cli/Wording.h"
#include "core/orphans/OrphanScanner.h"
#include "core/records/RawValue.h"
#include "core/text/ByteCount.h"

namespace tarnwick::cli {

namespace {

// Items are totalled across all groups only for the heading. With no groups a single sentence
// replaces the heading, but the warnings and the protected count still follow.
void printResult(const Host& host, const OrphanScanResult& result,
                 std::optional<std::size_t> columns, std::ostream& out) {
    std::size_t items = 0;
    for (const auto& group : result.groups) items += group.items.size();
    if (result.groups.empty()) {
        out << "No leftovers of uninstalled applications found.\n";
    } else {
        out << counted(items, "leftover") << " in " << counted(result.groups.size(), "group")
            << ", " << text::formatBytes(result.totalBytes()) << " in total\n";
    }
    for (const auto& group : result.groups) {
        out << "\n"
            << oneLine(group.displayName) << "  [" << oneLine(group.identifier) << "]  "
            << group.confidence << "  " << counted(group.items.size(), "item") << ", "
            << text::formatBytes(group.totalBytes()) << "\n";
        // Column indexes count from zero: ITEM (3) gets the asPath mode, and LOCATION (4) and
        // REASON (5) get the atEnd mode.
        TextTable table({"KIND", "SIZE", "ADMIN", "ITEM", "LOCATION", "REASON"});
        table.shrink(3, TextTable::Shrink::asPath)
            .shrink(4, TextTable::Shrink::atEnd)
            .shrink(5, TextTable::Shrink::atEnd);
        for (const auto& item : group.items) {
            std::string label = item.labelForDisplay(host);
            // A file item's label becomes a host display path unless it already starts with ~;
            // other kinds keep their own label.
            if (item.kind == OrphanItemKind::file && !label.starts_with("~"))
                label = host.displayPath(label);
            // Only files and installer receipts show a size; every other kind shows a dash.
            const bool measured =
                item.kind == OrphanItemKind::file || item.kind == OrphanItemKind::pkgReceipt;
            table.addRow({std::string(rawValue(item.kind)),
                          measured ? text::formatBytes(item.sizeBytes) : "-",
                          item.requiresAdmin ? "admin" : "", label, item.locationLabel,
                          item.matchedBy});
        }
        // columns comes from context.columnsOf(context.out), passed in by runScan.
        table.print(out, columns);
    }
    // This section appears only when some folders could not be read, with one line per folder
    // showing its path and the reason.
    if (!result.coverageWarnings.empty()) {
        out << "\n"
            << counted(result.coverageWarnings.size(), "folder")
            << " unreadable without Full Disk Access:\n";
        for (const auto& warning : result.coverageWarnings)
            out << "  " << oneLine(host.displayPath(warning.path)) << ": "
                << oneLine(warning.reason) << "\n";
    }
    // installedAppCount is cast to size_t for counted, and the verb agrees with it: 1 gives was,
    // and any other count gives were.
    const auto installed = static_cast<std::size_t>(result.installedAppCount);
    out << "\n"
        << counted(installed, "installed application or preference pane",
                   "installed applications and preference panes")
        << (installed == 1 ? " was" : " were") << " treated as protected.\n";
}

// The next step, ready to copy: the clean that would remove the first group.
void printNextStep(const CommandContext& context, const OrphanScanResult& result,
                   std::ostream& out) {
    // Nothing is suggested when the scan found no group.
    if (result.groups.empty()) return;
    std::string line = "tarnwick-cli";
    // A --root given to this run is repeated, quoted for the shell, so the suggested command acts
    // on the same host. The whole line still passes through oneLine.
    if (context.rootArgument()) line += " --root " + quotedForShell(*context.rootArgument());
    line += " clean " + quotedForShell(result.groups.front().identifier);
    out << "\nTo remove a group's leftovers, name it (add --dry-run to see what would happen):\n  "
        << oneLine(line) << '\n';
}

int runScan(CommandContext& context, const std::vector<std::string>& arguments) {
    const auto parsed = parseArguments(scanCommand, arguments, {"--json"});
    // scan takes no positional arguments.
    requirePositionals(scanCommand, parsed, 0, "");
    const Host& host = context.host();
    OrphanScanResult result;
    {
        // The progress line lives in its own block, so it goes out of scope before anything else
        // is written.
        ProgressLine progress(host, context.err);
        result = OrphanScanner::scan(host, progress.observer());
    }
    // Kept items are dropped from result before the groups are remembered or printed, so neither
    // the completion list nor the output offers them.
    noteKeptItems(UserData::dropKeptItems(host, keepListForReading(host, context.err), result),
                  context.err);
    std::vector<std::string> groups;
    for (const auto& group : result.groups) groups.push_back(group.identifier);
    rememberScanGroups(host, groups);  // what the shell offers after "clean"
    if (parsed.has("--json"))
        context.out << dumpJson(Json(result));
    else {
        std::ostringstream text;
        printResult(host, result, context.columnsOf(context.out), text);
        printNextStep(context, result, text);
        context.write(context.out, text.str());
    }
    // Nothing the scan finds, or fails to read, changes the exit status.
    return kExitSuccess;
}

}  // namespace

// Registers the command name, the usage line, the summary and the help text with runScan.
const Command scanCommand{
    "scan",
    "[--json]",
    "Find leftovers of applications that are no longer installed",
    "Walks the user's and the system's Library folders, shared and temporary folders,\n"
    "plug-in folders, installer receipts, LaunchServices and the login keychain for\n"
    "traces of applications that are gone, and groups them by vendor or identifier.\n"
    "Everything installed, and Apple's own domains, are protected. Nothing is changed.\n"
    "Groups are listed largest first (by item count, then size), each with its\n"
    "confidence and its items (kind, size, whether removal needs an administrator,\n"
    "the item, where it was found and why it was attributed to the vendor).\n"
    "\n"
    "Options:\n"
    "  --json   Print the scan result: groups (identifier, displayName, confidence,\n"
    "           items with path, locationLabel, sizeBytes, isSymlink, requiresAdmin,\n"
    "           matchedBy, kind, displayTitle, payload, selected), installedAppCount\n"
    "           and coverageWarnings (path, reason). Paths are the real on-disk paths.\n"
    "\n"
    "While standard error is a terminal, the progress is shown there.\n",
    runScan,
};

}  // namespace tarnwick::cli
