#include <unistd.h>

#include <iostream>
#include <mutex>
#include <ostream>

#include "cli/Commands.h"
#include "cli/ScanMemory.h"
#include "cli/RecordJson.h"
#include "cli/TerminalText.h"
#include "cli/UserDataSteps.h"
#include "cli/TextTable.h"
#include "core/orphans/OrphanScanner.h"
#include "core/records/RawValue.h"
#include "core/text/ByteCount.h"

namespace tarnwick::cli {

namespace {

// One line on standard error, rewritten in place, while it is a terminal.
class ProgressLine {
  public:
    explicit ProgressLine(std::ostream& err)
        : err_(err), enabled_(&err == &std::cerr && ::isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() { clear(); }

    ProgressObserver observer() {
        if (!enabled_) return {};
        return [this](const ProgressUpdate& update) { show(update); };
    }

  private:
    void show(const ProgressUpdate& update) {
        std::lock_guard lock(mutex_);
        std::string line = update.phase;
        if (update.total >= 0)
            line += " " + std::to_string(update.done) + "/" + std::to_string(update.total);
        else
            line += ", " + std::to_string(update.done) + " folders listed";
        line += ", " + std::to_string(update.itemsFound) + " traces";
        if (update.bytesMeasured > 0)
            line += ", " + text::formatBytes(update.bytesMeasured) + " measured";
        if (line.size() > 100) line.resize(100);
        err_ << "\r\x1b[K" << terminalSafe(line, false) << std::flush;
        shown_ = true;
    }
    void clear() {
        if (shown_) err_ << "\r\x1b[K" << std::flush;
    }

    std::ostream& err_;
    bool enabled_;
    bool shown_ = false;
    std::mutex mutex_;
};

void printResult(const Host& host, const OrphanScanResult& result, std::ostream& out) {
    std::size_t items = 0;
    for (const auto& group : result.groups) items += group.items.size();
    if (result.groups.empty()) {
        out << "No leftovers of uninstalled applications found.\n";
    } else {
        out << items << (items == 1 ? " leftover" : " leftovers") << " in " << result.groups.size()
            << (result.groups.size() == 1 ? " group" : " groups") << ", "
            << text::formatBytes(result.totalBytes()) << " in total\n";
    }
    for (const auto& group : result.groups) {
        out << "\n"
            << terminalSafe(group.displayName, false) << "  ["
            << terminalSafe(group.identifier, false) << "]  " << group.confidence << "  "
            << group.items.size() << (group.items.size() == 1 ? " item, " : " items, ")
            << text::formatBytes(group.totalBytes()) << "\n";
        TextTable table({"KIND", "SIZE", "ADMIN", "ITEM", "LOCATION", "REASON"});
        for (const auto& item : group.items) {
            std::string label = item.labelForDisplay(host);
            if (item.kind == OrphanItemKind::file && !label.starts_with("~"))
                label = host.displayPath(label);
            const bool measured =
                item.kind == OrphanItemKind::file || item.kind == OrphanItemKind::pkgReceipt;
            table.addRow({std::string(rawValue(item.kind)),
                          measured ? text::formatBytes(item.sizeBytes) : "-",
                          item.requiresAdmin ? "admin" : "", label, item.locationLabel,
                          item.matchedBy});
        }
        table.print(out);
    }
    if (!result.coverageWarnings.empty()) {
        out << "\n" << result.coverageWarnings.size()
            << " folder(s) unreadable without Full Disk Access:\n";
        for (const auto& warning : result.coverageWarnings)
            out << "  " << terminalSafe(host.displayPath(warning.path), false) << ": "
                << terminalSafe(warning.reason, false) << "\n";
    }
    out << "\n"
        << result.installedAppCount
        << " installed applications and preference panes were treated as protected.\n";
}

int runScan(CommandContext& context, const std::vector<std::string>& arguments) {
    const auto parsed = parseArguments(scanCommand, arguments, {"--json"});
    requirePositionals(scanCommand, parsed, 0, "");
    const Host& host = context.host();
    OrphanScanResult result;
    {
        ProgressLine progress(context.err);
        result = OrphanScanner::scan(host, progress.observer());
    }
    noteKeptItems(UserData::dropKeptItems(host, keepListForReading(host, context.err), result),
                  context.err);
    std::vector<std::string> groups;
    for (const auto& group : result.groups) groups.push_back(group.identifier);
    rememberScanGroups(host, groups);  // what the shell offers after "clean"
    if (parsed.has("--json"))
        context.out << dumpJson(Json(result));
    else
        printResult(host, result, context.out);
    return kExitSuccess;
}

}  // namespace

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
