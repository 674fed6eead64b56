#include <unistd.h>

#include <iostream>
#include <ostream>
#include <sstream>

#include "cli/ArtifactSelection.h"
#include "cli/Commands.h"
#include "cli/PathArguments.h"
#include "cli/RecordJson.h"
#include "cli/RemovalReportText.h"
#include "cli/TerminalText.h"
#include "cli/UserDataSteps.h"
#include "core/planner/ArtifactScanner.h"
#include "core/records/RawValue.h"
#include "core/remover/SafetyRemover.h"
#include "core/text/ByteCount.h"
#include "core/text/TextUtilities.h"
#include "platform/Trash.h"

namespace tarnwick::cli {
namespace {

struct UninstallRequest {
    std::string path;
    bool dryRun = false;
    bool yes = false;
    bool json = false;
    SafetyRemover::RemovalOptions options;
    std::vector<std::string> include, exclude;
};

UninstallRequest parse(const std::vector<std::string>& arguments) {
    UninstallRequest request;
    std::vector<std::string> positionals;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&](const char* option) {
            if (i + 1 >= arguments.size())
                throw UsageError(std::string("uninstall: ") + option + " needs a PATH");
            return arguments[++i];
        };
        if (optionsEnded || !argument.starts_with("-") || argument == "-")
            positionals.push_back(argument);
        else if (argument == "--")
            optionsEnded = true;
        else if (argument == "--dry-run")
            request.dryRun = request.options.dryRun = true;
        else if (argument == "--yes")
            request.yes = true;
        else if (argument == "--json")
            request.json = true;
        else if (argument == "--allow-blockers")
            request.options.allowWithBlockers = true;
        else if (argument == "--keep-preferences")
            request.options.deleteDefaultsDomain = false;
        else if (argument == "--reset-privacy")
            request.options.resetTCCPermissions = true;
        else if (argument == "--include")
            request.include.push_back(value("--include"));
        else if (argument == "--exclude")
            request.exclude.push_back(value("--exclude"));
        else
            throw UsageError("uninstall: unknown option " + argument +
                             "; see tarnwick-cli uninstall --help");
    }
    if (positionals.size() != 1)
        throw UsageError("uninstall: expected the PATH of one .app bundle; see tarnwick-cli "
                         "uninstall --help");
    if (positionals.front().empty())
        throw UsageError("uninstall: PATH is empty; pass the path of an .app bundle");
    request.path = positionals.front();
    return request;
}

std::int64_t totalBytes(const std::vector<DiscoveredArtifact>& artifacts) {
    std::int64_t total = 0;
    for (const auto& artifact : artifacts) total += std::max<std::int64_t>(artifact.sizeBytes, 0);
    return total;
}

void printPreview(const Host& host, const UninstallPlan& plan,
                  const std::vector<DiscoveredArtifact>& artifacts,
                  const std::vector<DiscoveredArtifact>& selected, std::ostream& out) {
    out << plan.inspection.appName << " (" << plan.inspection.bundleID << ")\n";
    out << "  " << host.displayPath(plan.inspection.appPath) << "\n";
    if (plan.bundleInTrash)
        out << "  Already in the Trash: only what it left behind is removed.\n";
    if (!plan.blockers.empty()) {
        out << "\nBlockers (" << plan.blockers.size() << ")\n";
        for (const auto& blocker : plan.blockers) out << "  ! " << blocker.title << '\n';
    }
    if (!plan.runningProcesses.empty()) {
        out << "\nRunning from the bundle\n";
        for (const auto& process : plan.runningProcesses)
            out << "  PID " << process.pid << "  " << host.displayPath(process.path) << '\n';
    }
    for (const auto& warning : plan.coverageWarnings)
        out << "  unreadable: " << host.displayPath(warning.path) << " (" << warning.reason << ")\n";

    auto list = [&](const char* heading, auto keep) {
        bool any = false;
        for (const auto& artifact : artifacts) {
            if (!keep(artifact)) continue;
            if (!any) out << '\n' << heading << '\n';
            any = true;
            out << "  " << (artifact.isSymlink ? "link  " : "      ")
                << host.displayPath(artifact.path) << "  (" << rawValue(artifact.category) << ", "
                << text::formatBytes(artifact.sizeBytes) << ")\n";
        }
    };
    list("Selected", [](const DiscoveredArtifact& a) { return a.selected; });
    list("Not selected (add with --include PATH)", [](const DiscoveredArtifact& a) {
        return !a.selected && a.safetyTier != SafetyTier::manualSystem;
    });
    list("For manual or vendor removal only (never removed here)",
         [](const DiscoveredArtifact& a) { return a.safetyTier == SafetyTier::manualSystem; });
    out << "\nSelected: " << selected.size() << " item(s) \u2022 "
        << text::formatBytes(totalBytes(selected)) << '\n';
}

// "Move N item(s) to Trash?", as the window asks; true when confirmed.
bool confirm(const UninstallPlan& plan, const std::vector<DiscoveredArtifact>& selected,
             std::ostream& out) {
    out << "\nMove " << selected.size() << " item(s) to Trash? Unloads approved user "
        << "LaunchAgents first (verifying they are gone), checks symlink & mount boundaries, "
        << "trashes local data before removing " << text::lastPathComponent(plan.inspection.appPath)
        << " last. Everything moved to Trash is recoverable.\n"
        << "Move Selected to Trash (" << text::formatBytes(totalBytes(selected)) << ")? [y/N] "
        << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    answer = text::asciiLowercased(text::trimmedWhitespace(answer));
    return answer == "y" || answer == "yes";
}

ProgressObserver progressOnTerminal(std::ostream& err) {
    if (!::isatty(STDERR_FILENO)) return {};
    return [&err](const ProgressUpdate& update) {
        err << "\r\033[K" << update.phase;
        if (update.total > 0) err << " (" << update.done << "/" << update.total << ")";
        err << std::flush;
    };
}

void endProgress(std::ostream& err) {
    if (::isatty(STDERR_FILENO)) err << "\r\033[K" << std::flush;
}

int runUninstall(CommandContext& context, const std::vector<std::string>& arguments) {
    const UninstallRequest request = parse(arguments);
    const Host& host = context.host();
    if (!host.isSimulated() && !platform::runningOnMac())
        throw UsageError(std::string("uninstall: ") + platform::kNotAMacMessage);

    const std::string path = resolvePathArgument(context, request.path);
    const UserData::KeepList keepList = keepListForRemoval(host, "uninstall");
    const auto progress = progressOnTerminal(context.err);
    UninstallPlan plan = ArtifactScanner::buildUninstallPlan(host, path, progress);
    endProgress(context.err);
    for (const auto& p : request.include)
        refuseKeptArtifact(host, keepList, plan, p, resolvePathArgument(context, p));
    noteKeptItems(UserData::dropKeptItems(host, keepList, plan), context.err);
    SafetyRemover::RemovalOptions options = request.options;
    if (options.deleteDefaultsDomain &&
        UserData::keepsPreferencesDomain(host, keepList, plan.inspection.bundleID)) {
        options.deleteDefaultsDomain = false;
        context.err << "The preferences are kept by you, so their domain is not flushed.\n";
    }
    std::vector<DiscoveredArtifact> artifacts = plan.artifacts;
    applySelection(host, artifacts,
                   [&] {
                       std::vector<std::string> resolved;
                       for (const auto& p : request.include)
                           resolved.push_back(resolvePathArgument(context, p));
                       return resolved;
                   }(),
                   [&] {
                       std::vector<std::string> resolved;
                       for (const auto& p : request.exclude)
                           resolved.push_back(resolvePathArgument(context, p));
                       return resolved;
                   }());
    const auto selected = selectedArtifacts(artifacts);

    std::ostringstream preview;
    printPreview(host, plan, artifacts, selected, preview);
    std::ostream& humanOut = request.json ? context.err : context.out;
    humanOut << terminalSafe(preview.str(), true);

    if (!request.dryRun && !request.yes) {
        if (!::isatty(STDIN_FILENO))
            throw UsageError(
                "uninstall: standard input is not a terminal, so nothing can be confirmed; "
                "pass --yes to move the selected items to the Trash without asking");
        if (!confirm(plan, selected, humanOut)) {
            humanOut << "Nothing was changed.\n";
            return kExitFailure;
        }
    }

    const RemovalReport report =
        SafetyRemover::executeUninstall(host, plan, selected, options, progress);
    endProgress(context.err);
    if (!request.dryRun)
        recordInHistory(host, UserData::RemovalKind::uninstall, plan.inspection.appName, report,
                        context.err);
    if (request.json) {
        context.out << dumpJson(Json(report));
    } else {
        std::ostringstream text;
        printReport(host, report, request.dryRun, text);
        context.out << terminalSafe(text.str(), true);
    }
    return report.allSucceeded() ? kExitSuccess : kExitFailure;
}

}  // namespace

const Command uninstallCommand{
    "uninstall",
    "PATH [--dry-run] [--yes] [--allow-blockers] [--keep-preferences] [--reset-privacy] "
    "[--include P]... [--exclude P]... [--json]",
    "Move an application and everything it left behind to the Trash",
    "Plans the uninstall of the .app bundle at PATH, shows what\n"
    "will be moved (count and total size), asks, then carries it out in a fixed,\n"
    "safety-checked order: stops on blockers and on processes running from the\n"
    "bundle; unloads the selected user launch agents and waits until they are gone;\n"
    "moves agents and data to the Trash, then the bundle last (asking for\n"
    "administrator rights for the bundle only); unlinks selected command-line links\n"
    "(never what they point to); flushes the preferences domain; verifies that every\n"
    "removed path is gone. Files are never deleted outright.\n"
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
