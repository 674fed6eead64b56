#include <algorithm>
#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Confirmation.h"
#include "cli/ProgressLine.h"
#include "cli/RecordJson.h"
#include "cli/TerminalText.h"
#include "cli/UserDataSteps.h"
#include "cli/Wording.h"
#include "core/remover/RemovalActions.h"
#include "core/remover/Restore.h"
#include "core/system/PathUtilities.h"
#include "core/text/ByteCount.h"
#include "core/text/TextUtilities.h"
#include "platform/Trash.h"

namespace tarnwick::cli {
namespace {

using SafetyRemover::RestoreReport;

bool willPutBack(const ItemActionLog& line) {
    return line.succeeded && (line.action == SafetyRemover::kActionDryRunPutBack ||
                              line.action == SafetyRemover::kActionDryRunPutBackAdmin);
}

bool absent(const std::string& path) {
    int error = 0;
    return PathUtilities::isAbsent(path, error);
}

// What the lines of a restore say beyond their record: which refusals only
// mean that the item is back already (gone from the Trash, its place taken).
class RestoreReading {
  public:
    explicit RestoreReading(const std::vector<ItemActionLog>& removal) : removal_(removal) {}

    bool alreadyPutBack(const ItemActionLog& line) const {
        if (line.succeeded || line.action != SafetyRemover::kActionSafetyCheck) return false;
        for (const auto& removed : removal_)
            if (removed.path == line.path && removed.trashedItem)
                return absent(removed.trashedItem->trashPath) && !absent(removed.path);
        return false;
    }

    // Privacy grants, keychain items and the like cannot come back, and saying
    // so is no failure of the restore.
    static bool expected(const ItemActionLog& line) {
        return line.action == SafetyRemover::kActionCannotPutBack;
    }

    bool failed(const ItemActionLog& line) const {
        return !line.succeeded && !expected(line) && !alreadyPutBack(line);
    }

    bool anyFailed(const RestoreReport& report) const {
        return std::any_of(report.actions.begin(), report.actions.end(),
                           [&](const ItemActionLog& line) { return failed(line); });
    }

    bool allPutBackAlready(const RestoreReport& report) const {
        bool any = false;
        for (const auto& line : report.actions) {
            if (expected(line)) continue;
            if (!alreadyPutBack(line)) return false;
            any = true;
        }
        return any;
    }

  private:
    const std::vector<ItemActionLog>& removal_;
};

void printLines(const Host& host, const RestoreReading& reading, const RestoreReport& report,
                std::ostream& out) {
    for (const auto& line : report.actions) {
        const bool back = reading.alreadyPutBack(line);
        const char* status = line.succeeded                   ? "ok    "
                             : back                           ? "back  "
                             : RestoreReading::expected(line) ? "--    "
                                                              : "FAILED";
        out << "  " << status << "  " << oneLine(line.action) << "  "
            << oneLine(host.displayPath(line.path)) << "\n          "
            << (back ? std::string("already put back") : oneLine(line.detail)) << '\n';
    }
}

void printPreview(const Host& host, const RestoreReading& reading, const RestoreReport& preview,
                  const std::vector<ItemActionLog>& removal, std::ostream& out) {
    std::size_t count = 0;
    std::int64_t bytes = 0;
    for (const auto& line : preview.actions) {
        if (!willPutBack(line)) continue;
        ++count;
        for (const auto& removed : removal)
            if (removed.path == line.path && removed.succeeded && removed.trashedItem) {
                bytes += std::max<std::int64_t>(removed.trashedItem->sizeBytes, 0);
                break;
            }
    }
    out << "What the report removed, and whether it can go back now\n";
    printLines(host, reading, preview, out);
    out << "\nCan be put back: " << counted(count, "item") << " \u2022 " << text::formatBytes(bytes)
        << '\n';
}

void printOutcome(const Host& host, const RestoreReading& reading, const RestoreReport& report,
                  bool dryRun, std::ostream& out) {
    out << '\n' << (dryRun ? "What would be done" : "Report") << '\n';
    printLines(host, reading, report, out);
    if (dryRun) {
        out << "Dry run: nothing was changed.\n";
        return;
    }
    out << "Put back: " << counted(static_cast<std::size_t>(report.restoredCount), "item")
        << " \u2022 " << text::formatBytes(report.bytesRestored) << '\n';
    out << (!reading.anyFailed(report) ? "Everything that can go back is back.\n"
                                       : "Not everything went back; see the lines above.\n");
}

int runRestore(CommandContext& context, const std::vector<std::string>& arguments) {
    const auto parsed =
        parseArguments(restoreCommand, arguments, {"--dry-run", "--yes", "--json", "--last"});
    const bool dryRun = parsed.has("--dry-run");
    const bool json = parsed.has("--json");
    const std::vector<ItemActionLog> removal = removalToPutBack(context, parsed);
    const Host& host = context.host();
    if (!host.isSimulated() && !platform::runningOnMac())
        throw UsageError(std::string("restore: ") + platform::kNotAMacMessage);

    // The preview is the dry run: every check made, nothing changed.
    ProgressLine progress(host, context.err);
    const RestoreReport preview =
        SafetyRemover::restoreFromTrash(host, removal, true, progress.observer());
    progress.clear();
    std::ostream& humanOut = json ? context.err : context.out;
    const bool anything = std::any_of(preview.actions.begin(), preview.actions.end(), willPutBack);
    const RestoreReading reading(removal);

    if (!dryRun && anything && !parsed.has("--yes")) {
        std::ostringstream text;
        printPreview(host, reading, preview, removal, text);
        context.write(humanOut, text.str());
        const auto count =
            std::count_if(preview.actions.begin(), preview.actions.end(), willPutBack);
        if (!confirmed(humanOut, "restore",
                       "Put " + counted(static_cast<std::size_t>(count), "item") +
                           " back where they were?",
                       "put the items back")) {
            humanOut << "Nothing was changed.\n";
            return kExitFailure;
        }
    }

    const RestoreReport report =
        dryRun ? preview
               : SafetyRemover::restoreFromTrash(host, removal, false, progress.observer());
    progress.clear();
    if (json) {
        context.out << dumpJson(Json(report));
    } else {
        std::ostringstream text;
        if (report.actions.empty())
            text << "Nothing in this report was removed, so there is nothing to put back.\n";
        else if (reading.allPutBackAlready(report))
            text << "Everything in this report was already put back; nothing to do.\n";
        else
            printOutcome(host, reading, report, dryRun, text);
        context.write(context.out, text.str());
    }
    return reading.anyFailed(report) ? kExitFailure : kExitSuccess;
}

}  // namespace

const Command restoreCommand{
    "restore",
    "REPORT.json|ID|--last [--dry-run] [--yes] [--json]",
    "Put back what a removal moved to the Trash",
    "Reads a removal report saved from uninstall --json or clean --json, or the\n"
    "history entry ID (see tarnwick-cli history), or with --last the newest one,\n"
    "and moves each item that went to the Trash back to its original path, last\n"
    "removed first. A name ending in .json or holding a / is a report file.\n"
    "An item goes back only when it still lies directly in a Trash folder of the Mac\n"
    "and is the one that was moved (same type and size, and for an .app bundle the\n"
    "same identifier), and only while its original path inside the Mac is free: it\n"
    "is renamed, never copied, and nothing is ever replaced. An item that needed\n"
    "administrator rights to leave may ask for them to return. Keychain items,\n"
    "installer receipts, LaunchServices entries, privacy grants and unlinked\n"
    "symbolic links cannot be put back; the report says so for each. Shows what\n"
    "will happen, asks, then puts back.\n"
    "\n"
    "Options:\n"
    "  --dry-run   Show what would be done; change nothing.\n"
    "  --yes       Do not ask (required without a terminal).\n"
    "  --json      Print the restore report: actions (id, path, action, succeeded,\n"
    "              detail, trashedItem), restoredCount, bytesRestored, allSucceeded.\n"
    "              The preview then goes to standard error.\n"
    "\n"
    "Exit status 0 when everything that can go back was put back (or already is);\n"
    "what cannot go back (privacy grants, keychain items) is said, not a failure.\n"
    "1 when anything was refused or failed, or the question was answered no; 2 for\n"
    "a usage error, a file that is not a removal report, or no terminal without\n"
    "--yes.\n",
    runRestore,
};

}  // namespace tarnwick::cli
