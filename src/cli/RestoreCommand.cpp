/*
 * Implements the restore command: it gets the action lines of an earlier removal from
 * removalToPutBack and runs SafetyRemover::restoreFromTrash once as a dry run to build a preview.
 * Unless --dry-run is given, it then asks for confirmation and runs restoreFromTrash again for
 * real. The preview's put-back lines decide both whether a question is needed and the item and
 * byte counts it quotes. Human text is built in a string stream and passed through terminalSafe
 * before it is written. With --json the report goes to standard output and the human preview to
 * standard error, and a progress line is drawn on standard error only while that stream is a
 * terminal.
 */
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/RecordJson.h"
#include "cli/TerminalText.h"
#include "cli/UserDataSteps.h"
#include "core/remover/RemovalActions.h"
#include "core/remover/Restore.h"
#include "core/text/ByteCount.h"
#include "core/text/TextUtilities.h"
#include "platform/Trash.h"

namespace tarnwick::cli {
namespace {

using SafetyRemover::RestoreReport;

// A preview line counts as going back only when the dry run succeeded and its action is one of the
// two dry-run put-back actions. Every count, the byte total and the need to ask rest on this test.
bool willPutBack(const ItemActionLog& line) {
    return line.succeeded && (line.action == SafetyRemover::kActionDryRunPutBack ||
                              line.action == SafetyRemover::kActionDryRunPutBackAdmin);
}

// The status column is padded to six characters so ok and FAILED lines align, and each action's
// detail goes on a second, indented line.
void printLines(const Host& host, const RestoreReport& report, std::ostream& out) {
    for (const auto& line : report.actions)
        out << "  " << (line.succeeded ? "ok    " : "FAILED") << "  " << line.action << "  "
            << host.displayPath(line.path) << "\n          " << line.detail << '\n';
}

void printPreview(const Host& host, const RestoreReport& preview,
                  const std::vector<ItemActionLog>& removal, std::ostream& out) {
    // Sizes come from the removal log, not the preview. For each line that will go back, the first
    // successful removal line with the same path and a trashed item supplies its size, and a
    // negative size counts as zero. Example: two put-back lines whose removed items are 1200 and
    // -1 bytes total 1200.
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
    printLines(host, preview, out);
    out << "\nCan be put back: " << count << " item(s) \u2022 " << text::formatBytes(bytes) << '\n';
}

// Only a real run prints the put-back totals, since a dry run changes nothing. The closing
// sentence still follows allSucceeded in both modes.
void printOutcome(const Host& host, const RestoreReport& report, bool dryRun, std::ostream& out) {
    out << '\n' << (dryRun ? "Dry run (nothing was changed)" : "Report") << '\n';
    printLines(host, report, out);
    if (!dryRun)
        out << "Put back: " << report.restoredCount << " item(s) \u2022 "
            << text::formatBytes(report.bytesRestored) << '\n';
    out << (report.allSucceeded() ? "Everything succeeded.\n"
                                  : "Not everything succeeded; see the lines above.\n");
}

// Counts the same put-back lines as the preview, then reads one line from standard input. Only y
// or yes, after trimming and lowercasing, agree; end of input or any other answer declines.
bool confirm(const RestoreReport& preview, std::ostream& out) {
    std::size_t count = 0;
    for (const auto& line : preview.actions) count += willPutBack(line) ? 1 : 0;
    out << "\nPut " << count << " item(s) back where they were? Nothing is ever replaced. [y/N] "
        << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    answer = text::asciiLowercased(text::trimmedWhitespace(answer));
    return answer == "y" || answer == "yes";
}

// Returns an empty observer, so no progress is drawn, unless the stream is the process's own
// standard error and that is a terminal. The lambda captures the stream by reference and rewrites
// one line using a carriage return and erase-to-end-of-line.
ProgressObserver progressOnTerminal(std::ostream& err) {
    if (&err != &std::cerr || !::isatty(STDERR_FILENO)) return {};
    return [&err](const ProgressUpdate& update) {
        err << "\r\033[K" << update.phase << " (" << update.done << "/" << update.total << ")"
            << std::flush;
    };
}

// Uses the same test as progressOnTerminal to erase the progress line, so later output starts on a
// clean line; it writes nothing when standard error is no terminal.
void endProgress(std::ostream& err) {
    if (&err == &std::cerr && ::isatty(STDERR_FILENO)) err << "\r\033[K" << std::flush;
}

int runRestore(CommandContext& context, const std::vector<std::string>& arguments) {
    const auto parsed =
        parseArguments(restoreCommand, arguments, {"--dry-run", "--yes", "--json", "--last"});
    const bool dryRun = parsed.has("--dry-run");
    const bool json = parsed.has("--json");
    const std::vector<ItemActionLog> removal = removalToPutBack(context, parsed);
    const Host& host = context.host();
    // The report is read before this check, so a bad report argument is reported first; a
    // simulated host passes on any platform.
    if (!host.isSimulated() && !platform::runningOnMac())
        throw UsageError(std::string("restore: ") + platform::kNotAMacMessage);

    // The preview is the dry run: every check made, nothing changed.
    const auto progress = progressOnTerminal(context.err);
    const RestoreReport preview = SafetyRemover::restoreFromTrash(host, removal, true, progress);
    endProgress(context.err);
    // With --json, standard output must carry only the JSON report, so the preview and the
    // question go to standard error.
    std::ostream& humanOut = json ? context.err : context.out;
    // When no line can go back, no question is asked and the run goes straight to the report.
    const bool anything = std::any_of(preview.actions.begin(), preview.actions.end(), willPutBack);

    // Either --dry-run or --yes skips the question. Otherwise the preview is printed before
    // standard input is checked, so a caller without a terminal still sees what would have
    // happened before the usage error.
    if (!dryRun && anything && !parsed.has("--yes")) {
        std::ostringstream text;
        printPreview(host, preview, removal, text);
        humanOut << terminalSafe(text.str(), true);
        if (!::isatty(STDIN_FILENO))
            throw UsageError(
                "restore: standard input is not a terminal, so nothing can be confirmed; pass "
                "--yes to put the items back without asking");
        // A declined question restores nothing and exits with failure.
        if (!confirm(preview, humanOut)) {
            humanOut << "Nothing was changed.\n";
            return kExitFailure;
        }
    }

    // A dry run reuses the preview rather than calling restoreFromTrash a second time. A real run
    // calls it again with false, so items are moved only in this second pass, reporting to the
    // same progress observer.
    const RestoreReport report =
        dryRun ? preview : SafetyRemover::restoreFromTrash(host, removal, false, progress);
    endProgress(context.err);
    if (json) {
        context.out << dumpJson(Json(report));
    } else {
        std::ostringstream text;
        // An empty action list gets its own sentence instead of an empty listing.
        if (report.actions.empty())
            text << "Nothing in this report was removed, so there is nothing to put back.\n";
        else
            printOutcome(host, report, dryRun, text);
        context.out << terminalSafe(text.str(), true);
    }
    // The exit status follows allSucceeded for dry runs too, so a preview with any line that
    // failed exits with failure.
    return report.allSucceeded() ? kExitSuccess : kExitFailure;
}

}  // namespace

// Registers the command name, the usage line, the summary and the help text with runRestore. The
// help text also lists the exit statuses that callers see.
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
    "Exit status 0 when everything was put back; 1 when anything was refused, failed\n"
    "or cannot be put back, or the question was answered no; 2 for a usage error, a\n"
    "file that is not a removal report, or no terminal without --yes.\n",
    runRestore,
};

}  // namespace tarnwick::cli
