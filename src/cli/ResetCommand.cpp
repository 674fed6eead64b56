#include <algorithm>
#include <ostream>
#include <sstream>

#include "cli/AppArguments.h"
#include "cli/Commands.h"
#include "cli/Confirmation.h"
#include "cli/ErrorReport.h"
#include "cli/PathArguments.h"
#include "cli/ProgressLine.h"
#include "cli/RecordJson.h"
#include "cli/RemovalReportText.h"
#include "cli/TerminalText.h"
#include "cli/Wording.h"
#include "core/planner/ArtifactScanner.h"
#include "core/remover/AppReset.h"
#include "core/text/ByteCount.h"
#include "core/text/TextUtilities.h"
#include "platform/Trash.h"

namespace tarnwick::cli {
namespace {

std::int64_t totalBytes(const std::vector<DiscoveredArtifact>& items) {
    std::int64_t total = 0;
    for (const auto& item : items) total += std::max<std::int64_t>(item.sizeBytes, 0);
    return total;
}

void printPreview(const Host& host, const UninstallPlan& plan,
                  const std::vector<DiscoveredArtifact>& items, std::ostream& out) {
    out << "Reset " << oneLine(plan.inspection.appName) << " (" << oneLine(plan.inspection.bundleID)
        << ")\n"
        << "  " << oneLine(host.displayPath(plan.inspection.appPath)) << "  (kept)\n";
    bool blocked = false;
    for (const auto& blocker : plan.blockers) {
        if (!SafetyRemover::blocksReset(blocker)) continue;
        if (!blocked) out << "\nBlockers\n";
        blocked = true;
        out << "  ! " << oneLine(blocker.title) << '\n';
    }
    if (!plan.runningProcesses.empty()) {
        out << "\nRunning from the bundle (quit it first)\n";
        for (const auto& process : plan.runningProcesses)
            out << "  PID " << process.pid << "  " << oneLine(host.displayPath(process.path))
                << '\n';
    }
    if (items.empty()) return;
    out << "\nIts data, moved to the Trash\n";
    for (const auto& item : items)
        out << "  " << (item.isSymlink ? "link  " : "      ")
            << oneLine(host.displayPath(item.path)) << "  (" << text::formatBytes(item.sizeBytes)
            << ")\n";
    out << "\nSelected: " << counted(items.size(), "item") << " \u2022 "
        << text::formatBytes(totalBytes(items)) << '\n';
}

int runReset(CommandContext& context, const std::vector<std::string>& arguments) {
    const auto parsed = parseArguments(resetCommand, arguments, {"--dry-run", "--yes", "--json"});
    requirePositionals(resetCommand, parsed, 1, "the PATH of an .app bundle");
    if (parsed.positionals.front().empty())
        throw UsageError("reset: PATH is empty; pass the path of an .app bundle");
    const bool dryRun = parsed.has("--dry-run");
    const bool json = parsed.has("--json");
    const Host& host = context.host();
    if (!host.isSimulated() && !platform::runningOnMac())
        throw UsageError(std::string("reset: ") + platform::kNotAMacMessage);

    const std::string path = resolveAppArgument(context, parsed.positionals.front(), "reset");
    UninstallPlan plan;
    try {
        ProgressLine progress(host, context.err);
        plan = ArtifactScanner::buildUninstallPlan(host, path, progress.observer());
    } catch (const TarnwickError& error) {
        // Not an application: the argument is wrong, not the reset.
        context.out.flush();
        Failure failure = failureOf(error);
        failure.hints.insert(failure.hints.end(), context.hints().begin(), context.hints().end());
        failure.hints.push_back("reset takes the path of an .app bundle");
        printFailure(context.err, &host, failure);
        return kExitUsage;
    }
    const std::vector<DiscoveredArtifact> items = SafetyRemover::resetArtifacts(plan);

    std::ostringstream preview;
    printPreview(host, plan, items, preview);
    std::ostream& humanOut = json ? context.err : context.out;
    humanOut << terminalSafe(preview.str(), true);
    if (items.empty() && !json) {
        context.out << "\nNothing to reset: no data of this application was found.\n";
        return kExitSuccess;
    }

    if (!dryRun && !parsed.has("--yes") && !items.empty() &&
        !confirmed(humanOut, "reset",
                   "Move " + counted(items.size(), "item") + " (" +
                       text::formatBytes(totalBytes(items)) +
                       ") to the Trash and keep the application?",
                   "move the application's data to the Trash")) {
        humanOut << "Nothing was changed.\n";
        return kExitFailure;
    }

    const SafetyRemover::RemovalOptions options{.dryRun = dryRun,
                                                .allowWithBlockers = false,
                                                .deleteDefaultsDomain = true,
                                                .resetTCCPermissions = false};
    const RemovalReport report = SafetyRemover::executeReset(host, plan, options);
    if (json) {
        context.out << dumpJson(Json(report));
    } else {
        std::ostringstream text;
        printReport(host, report, dryRun, text);
        context.out << terminalSafe(text.str(), true);
    }
    return report.allSucceeded() ? kExitSuccess : kExitFailure;
}

}  // namespace

const Command resetCommand{
    "reset",
    "APP [--dry-run] [--yes] [--json]",
    "Move an application's data to the Trash and keep the application",
    "Plans the application at PATH as for an uninstall and takes only its own data\n"
    "in your folders: preferences, caches, application support, containers, saved\n"
    "state, cookies, web storage and logs, and its per-user cache and temporary\n"
    "folders. The bundle, its launch agents, command-line links, possibly shared\n"
    "items and everything system-wide stay. Shows the items, asks, moves them to the\n"
    "Trash, then flushes the application's preferences domain so cached settings\n"
    "are not written back. The next launch starts as on first use.\n"
    "\n"
    "Stops when the application is running, or is Apple's own or a linked or nested\n"
    "bundle; blockers that concern only removing the bundle do not stop a reset.\n"
    "\n"
    "Options:\n"
    "  --dry-run   Show what would be done; change nothing.\n"
    "  --yes       Do not ask (required without a terminal).\n"
    "  --json      Print the RemovalReport as uninstall --json does; the preview\n"
    "              then goes to standard error.\n"
    "\n"
    "Exit status 0 when everything succeeded and was verified; 1 when anything\n"
    "failed or lingers, the application runs, or the question was answered no; 2\n"
    "for a usage error, a PATH that is not an application, or no terminal without\n"
    "--yes.\n",
    runReset,
};

}  // namespace tarnwick::cli
