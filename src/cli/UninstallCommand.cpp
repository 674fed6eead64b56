/*
 * Runs the uninstall command. parse turns the arguments into an UninstallRequest. runUninstall
 * then resolves the application, reads the keep list, builds the plan with ArtifactScanner,
 * refuses kept --include items, and drops kept items through UserData::dropKeptItems. After that
 * it applies --include and --exclude to a copy of the artifacts. It either explains what stops the
 * run, or it previews, asks and executes the removal through SafetyRemover. With --json, standard
 * output carries only the JSON report and all human text goes to the error stream.
 */
#include <ostream>
#include <sstream>

#include "cli/AppArguments.h"
#include "cli/ArtifactSelection.h"
#include "cli/Commands.h"
#include "cli/Confirmation.h"
#include "cli/DisplayPaths.h"
#include "cli/ErrorReport.h"
#include "cli/PathArguments.h"
#include "cli/ProgressLine.h"
#include "cli/RecordJson.h"
#include "cli/RemovalReportText.h"
#include "cli/TerminalText.h"
#include "cli/UserDataSteps.h"
#include "cli/Wording.h"
#include "core/planner/ArtifactScanner.h"
#include "core/records/RawValue.h"
#include "core/remover/SafetyRemover.h"
#include "core/text/ByteCount.h"
#include "core/text/TextUtilities.h"
#include "platform/Trash.h"

namespace tarnwick::cli {
namespace {

// One parsed run of the command. dryRun is held both here and in options, which goes on to
// SafetyRemover. path is the argument as typed (a path, name or identifier) and is resolved later.
struct UninstallRequest {
    std::string path;
    bool dryRun = false;
    bool yes = false;
    bool json = false;
    SafetyRemover::RemovalOptions options;
    std::vector<std::string> include, exclude;
};

// The first list names the flags and the second names the options that take a value.
// requirePositionals insists on the application argument.
UninstallRequest parse(const std::vector<std::string>& arguments) {
    const auto parsed = parseArguments(uninstallCommand, arguments,
                                       {"--dry-run", "--yes", "--json", "--allow-blockers",
                                        "--keep-preferences", "--reset-privacy"},
                                       {"--include", "--exclude"});
    requirePositionals(uninstallCommand, parsed, 1,
                       "the application (its PATH, name or identifier)");
    UninstallRequest request;
    request.path = parsed.positionals.front();
    if (request.path.empty())
        throw UsageError("uninstall: PATH is empty; pass the path of an .app bundle");
    // The chained assignment keeps the request's flag and the remover's option equal.
    request.dryRun = request.options.dryRun = parsed.has("--dry-run");
    request.yes = parsed.has("--yes");
    request.json = parsed.has("--json");
    request.options.allowWithBlockers = parsed.has("--allow-blockers");
    // Flushing the preferences domain is the default. runUninstall may still turn it off when the
    // keep list keeps those preferences.
    request.options.deleteDefaultsDomain = !parsed.has("--keep-preferences");
    request.options.resetTCCPermissions = parsed.has("--reset-privacy");
    request.include = parsed.valuesOf("--include");
    request.exclude = parsed.valuesOf("--exclude");
    return request;
}

std::int64_t totalBytes(const std::vector<DiscoveredArtifact>& artifacts) {
    std::int64_t total = 0;
    // Negative sizes count as nothing, so they cannot lower the total: 100, -1 and 50 sum to 150.
    for (const auto& artifact : artifacts) total += std::max<std::int64_t>(artifact.sizeBytes, 0);
    return total;
}

void printIdentity(const Host& host, const UninstallPlan& plan, std::ostream& out) {
    out << oneLine(plan.inspection.appName) << " (" << oneLine(plan.inspection.bundleID) << ")\n";
    out << "  " << oneLine(host.displayPath(plan.inspection.appPath)) << "\n";
    if (plan.bundleInTrash) out << "  Already in the Trash: only what it left behind is removed.\n";
}

void printPreview(const Host& host, const UninstallPlan& plan,
                  const std::vector<DiscoveredArtifact>& artifacts,
                  const std::vector<DiscoveredArtifact>& selected, std::ostream& out) {
    printIdentity(host, plan, out);
    if (!plan.blockers.empty()) {
        out << "\nBlockers (" << plan.blockers.size() << ")\n";
        for (const auto& blocker : plan.blockers) out << "  ! " << oneLine(blocker.title) << '\n';
    }
    for (const auto& warning : plan.coverageWarnings)
        out << "  unreadable: " << oneLine(host.displayPath(warning.path)) << " ("
            << oneLine(warning.reason) << ")\n";

    // Each list prints its heading only before its first match, so an empty group leaves no trace.
    // "link  " and six spaces keep the paths lined up.
    auto list = [&](const char* heading, auto keep) {
        bool any = false;
        for (const auto& artifact : artifacts) {
            if (!keep(artifact)) continue;
            if (!any) out << '\n' << heading << '\n';
            any = true;
            out << "  " << (artifact.isSymlink ? "link  " : "      ")
                << oneLine(host.displayPath(artifact.path)) << "  (" << rawValue(artifact.category)
                << ", " << text::formatBytes(artifact.sizeBytes) << ")\n";
        }
    };
    list("Selected", [](const DiscoveredArtifact& a) { return a.selected; });
    // Unselected manual-system items are left out here because the third list shows them.
    list("Not selected (add with --include PATH)", [](const DiscoveredArtifact& a) {
        return !a.selected && a.safetyTier != SafetyTier::manualSystem;
    });
    list("For manual or vendor removal only (never removed here)",
         [](const DiscoveredArtifact& a) { return a.safetyTier == SafetyTier::manualSystem; });
    // The count and size come from selected, not from everything listed above.
    out << "\nSelected: " << counted(selected.size(), "item") << " \u2022 "
        << text::formatBytes(totalBytes(selected)) << '\n';
    if (const std::size_t admin = SafetyRemover::adminMoveCount(selected); admin > 0)
        out << admin << " system item(s) will use a single macOS administrator prompt.\n";
}

// The command again, with `extra` added: what to run to go on.
std::string commandLineWith(const CommandContext& context, const std::string& app,
                            std::string_view extra) {
    // Repeats --root when one was given, so the suggested command runs against the same root. The
    // app is shell-quoted, but extra is appended as it stands.
    std::string line = "tarnwick-cli";
    if (context.rootArgument()) line += " --root " + quotedForShell(*context.rootArgument());
    return line + " uninstall " + quotedForShell(app) + " " + std::string(extra);
}

// Why the run cannot go ahead, and what the person can do about it: the
// vendor's own removal step, quitting what runs, or --allow-blockers.
void printWhatStopsIt(const CommandContext& context, const Host& host, const UninstallPlan& plan,
                      const UninstallRequest& request, std::ostream& out) {
    // Called only when stops() holds, so if blockers are not the reason, processes are running;
    // the else branch relies on this.
    const bool blocked = !plan.blockers.empty() && !request.options.allowWithBlockers;
    const std::string name = oneLine(plan.inspection.appName);
    out << '\n' << (request.dryRun ? "An uninstall would stop here: " : "Not uninstalled: ");
    if (blocked) {
        out << counted(plan.blockers.size(), "blocker")
            << (plan.blockers.size() == 1 ? " stands" : " stand") << " in the way of removing "
            << name << ".\n";
        for (const auto& blocker : plan.blockers)
            out << "  ! " << oneLine(blocker.title) << "\n    "
                << oneLine(withDisplayPaths(host, blocker.detail)) << '\n';
    } else {
        out << name << " is running.\n";
    }
    if (!plan.runningProcesses.empty()) {
        out << "\nQuit what runs from the bundle first:\n";
        for (const auto& process : plan.runningProcesses)
            out << "  PID " << process.pid << "  " << oneLine(host.displayPath(process.path))
                << '\n';
    }
    // The vendor's removal steps and the --allow-blockers hint concern blockers only; running
    // processes alone just need quitting.
    if (!blocked) return;
    if (!plan.inspection.builtInUninstallers.empty()) {
        out << "\nThe vendor's own removal step comes first:\n";
        for (const auto& uninstaller : plan.inspection.builtInUninstallers)
            out << "  " << oneLine(host.displayPath(uninstaller)) << '\n';
    } else {
        out << "\nFollow the vendor's removal steps first (see each blocker above).\n";
    }
    out << "Then, to move what is left to the Trash regardless of the blockers:\n  "
        << oneLine(commandLineWith(context, request.path, "--allow-blockers")) << '\n';
}

bool stops(const UninstallPlan& plan, const UninstallRequest& request) {
    // --allow-blockers lifts only the blockers; any process running from the bundle still stops
    // the run.
    return (!plan.blockers.empty() && !request.options.allowWithBlockers) ||
           !plan.runningProcesses.empty();
}

std::vector<std::string> resolvedPaths(CommandContext& context,
                                       const std::vector<std::string>& given) {
    std::vector<std::string> resolved;
    for (const auto& path : given) resolved.push_back(resolvePathArgument(context, path));
    return resolved;
}

int runUninstall(CommandContext& context, const std::vector<std::string>& arguments) {
    const UninstallRequest request = parse(arguments);
    const Host& host = context.host();
    // A simulated host runs on any system, but a real one runs only on a Mac.
    if (!host.isSimulated() && !platform::runningOnMac())
        throw UsageError(std::string("uninstall: ") + platform::kNotAMacMessage);

    const std::string path = resolveAppArgument(context, request.path, "uninstall");
    // The keep list is read before scanning, so an unreadable list throws before anything is
    // planned or moved.
    const UserData::KeepList keepList = keepListForRemoval(host, "uninstall");
    ProgressLine progress(host, context.err);
    UninstallPlan plan = ArtifactScanner::buildUninstallPlan(host, path, progress.observer());
    // Clears the progress line so the output that follows does not share its line.
    progress.clear();
    // Each --include is checked against the keep list before selection. Asking for a kept item is
    // therefore a usage error, not a silent skip.
    for (const auto& p : request.include)
        refuseKeptArtifact(host, keepList, plan, p, resolvePathArgument(context, p));
    noteKeptItems(UserData::dropKeptItems(host, keepList, plan), context.err);
    SafetyRemover::RemovalOptions options = request.options;
    // When the keep list keeps this application's preferences, flushing their domain is turned off
    // for this run only; request.options stays as parsed.
    if (options.deleteDefaultsDomain &&
        UserData::keepsPreferencesDomain(host, keepList, plan.inspection.bundleID)) {
        options.deleteDefaultsDomain = false;
        context.err << "The preferences are kept by you, so their domain is not flushed.\n";
    }
    // Selection works on a copy, so plan.artifacts keeps its own flags. The chosen items are
    // passed to the remover separately as selected.
    std::vector<DiscoveredArtifact> artifacts = plan.artifacts;
    applySelection(host, artifacts, resolvedPaths(context, request.include),
                   resolvedPaths(context, request.exclude));
    const auto selected = selectedArtifacts(artifacts);
    // With --json, human text goes to the error stream, so standard output holds nothing but JSON.
    std::ostream& humanOut = request.json ? context.err : context.out;

    if (stops(plan, request)) {
        // Nothing will move: what stops it, and the way on, in place of the selection.
        std::ostringstream text;
        printIdentity(host, plan, text);
        printWhatStopsIt(context, host, plan, request, text);
        text << (request.dryRun ? "Dry run: nothing was changed.\n" : "Nothing was changed.\n");
        context.write(humanOut, text.str());
        // With --json, the report still comes from executeUninstall on this plan, and the exit
        // status is a failure either way.
        if (request.json)
            context.out << dumpJson(Json(SafetyRemover::executeUninstall(
                host, plan, selected, options, progress.observer())));
        return kExitFailure;
    }

    std::ostringstream preview;
    printPreview(host, plan, artifacts, selected, preview);
    context.write(humanOut, preview.str());
    // There is no question for a dry run or with --yes. Answering no leaves everything as it was
    // and exits with failure.
    if (!request.dryRun && !request.yes &&
        !confirmed(humanOut, "uninstall",
                   "Move " + counted(selected.size(), "item") + " to the Trash?",
                   "move the selected items to the Trash")) {
        humanOut << "Nothing was changed.\n";
        return kExitFailure;
    }

    const RemovalReport report =
        SafetyRemover::executeUninstall(host, plan, selected, options, progress.observer());
    progress.clear();
    // Only a real run is saved in the history; a dry run changed nothing that could be put back.
    if (!request.dryRun)
        recordInHistory(host, UserData::RemovalKind::uninstall, plan.inspection.appName, report,
                        context.err);
    if (request.json) {
        context.out << dumpJson(Json(report));
    } else {
        std::ostringstream text;
        printReport(host, report, request.dryRun, text);
        context.write(context.out, text.str());
    }
    // The exit status is success only when the report says every action succeeded.
    return report.allSucceeded() ? kExitSuccess : kExitFailure;
}

}  // namespace

// Registers the command: its name, usage line, summary, help text and runUninstall as the handler.
// The options in the usage line are the ones parse accepts.
const Command uninstallCommand{
    "uninstall",
    "PATH [--dry-run] [--yes] [--allow-blockers] [--keep-preferences] [--reset-privacy] "
    "[--include P]... [--exclude P]... [--json]",
    "Move an application and everything it left behind to the Trash",
    "Plans the uninstall of the .app bundle at PATH (or of the installed\n"
    "application with that name or bundle identifier), shows what will be moved\n"
    "(count and total size), asks, then carries it out in a fixed,\n"
    "safety-checked order: stops on blockers and on processes running from the\n"
    "bundle; unloads the selected user launch agents and waits until they are gone;\n"
    "moves agents and data to the Trash; moves the application's own items in the\n"
    "system's folders under one administrator prompt (its system launch jobs booted\n"
    "out first); then the bundle last (asking for administrator rights when it\n"
    "needs them); unlinks selected command-line links (never what they point to);\n"
    "flushes the preferences domain; verifies that every removed path is gone.\n"
    "Files are never deleted outright.\n"
    "\n"
    "Options:\n"
    "  --dry-run            Show what would be done; change nothing.\n"
    "  --yes                Do not ask (required without a terminal).\n"
    "  --allow-blockers     Go ahead although the plan has blockers.\n"
    "  --keep-preferences   Do not flush the application's preferences domain.\n"
    "  --reset-privacy      Reset the application's privacy grants (tccutil).\n"
    "  --include P          Select the plan item at P (repeatable). Items for manual\n"
    "                       or vendor removal can never be selected.\n"
    "  --exclude P          Leave the plan item at P alone (repeatable).\n"
    "  --json               Print the RemovalReport: actions (id, path, action,\n"
    "                       succeeded, detail), verifiedAbsentCount, lingeringPaths,\n"
    "                       lingeringProcesses, bytesReclaimed, allSucceeded. The\n"
    "                       preview then goes to standard error.\n"
    "\n"
    "Without --root on a system that is not a Mac, nothing is removed.\n"
    "Exit status 0 when everything succeeded and was verified; 1 when anything\n"
    "failed or lingers, the run stopped on blockers or running processes, or the\n"
    "question was answered no; 2 for a usage error or no terminal without --yes.\n",
    runUninstall,
};

}  // namespace tarnwick::cli
