#include <unistd.h>

#include <iostream>
#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/DisplayPaths.h"
#include "cli/PathArguments.h"
#include "cli/RecordJson.h"
#include "cli/TerminalText.h"
#include "cli/UserDataSteps.h"
#include "cli/TextTable.h"
#include "core/planner/ArtifactScanner.h"
#include "core/records/RawValue.h"
#include "core/text/ByteCount.h"

namespace tarnwick::cli {

namespace {

void printHeader(const Host& host, const UninstallPlan& plan, std::ostream& out) {
    const AppInspection& app = plan.inspection;
    out << app.appName << "  (" << app.bundleID << ", version " << app.version << ")\n"
        << "  " << host.displayPath(app.appPath) << '\n';
    if (plan.bundleInTrash)
        out << "  Already in the Trash: the application is not moved again; below is what it "
               "left behind.\n";
}

void printBlockers(const Host& host, const UninstallPlan& plan, std::ostream& out) {
    if (plan.blockers.empty()) {
        out << "\nBlockers: none\n";
        return;
    }
    out << "\nBlockers (" << plan.blockers.size() << ")\n";
    for (const UninstallBlocker& blocker : plan.blockers) {
        out << "  ! " << blocker.title << '\n'
            << "    " << withDisplayPaths(host, blocker.detail) << '\n';
        if (blocker.path) out << "    " << host.displayPath(*blocker.path) << '\n';
    }
}

void printProcesses(const Host& host, const UninstallPlan& plan, std::ostream& out) {
    if (plan.runningProcesses.empty()) {
        out << "\nRunning processes: none\n";
        return;
    }
    out << "\nRunning processes (" << plan.runningProcesses.size()
        << ") — quit them before uninstalling\n";
    for (const RunningProcessInfo& process : plan.runningProcesses)
        out << "  " << process.pid << "  " << host.displayPath(process.path) << '\n';
}

void printCoverage(const Host& host, const UninstallPlan& plan, std::ostream& out) {
    if (plan.coverageWarnings.empty()) return;
    out << "\nUnreadable folders (" << plan.coverageWarnings.size()
        << ") — the plan may be incomplete\n";
    for (const CoverageWarning& warning : plan.coverageWarnings)
        out << "  " << host.displayPath(warning.path) << ": " << warning.reason << '\n';
}

std::string_view tierHeading(SafetyTier tier) {
    switch (tier) {
        case SafetyTier::standard:
            return "Removed with the app";
        case SafetyTier::sharedReview:
            return "Possibly shared — review before selecting";
        case SafetyTier::manualSystem:
            return "System items — manual or vendor removal only";
    }
    return {};
}

void printArtifacts(const Host& host, const UninstallPlan& plan, std::ostream& out) {
    for (SafetyTier tier :
         {SafetyTier::standard, SafetyTier::sharedReview, SafetyTier::manualSystem}) {
        TextTable table({"", "CATEGORY", "SIZE", "LOCATION", "REASON", "PATH"});
        std::size_t count = 0;
        for (const DiscoveredArtifact& artifact : plan.artifacts) {
            if (artifact.safetyTier != tier) continue;
            ++count;
            table.addRow(
                {artifact.selected ? "[x]" : "[ ]", std::string(rawValue(artifact.category)),
                 text::formatBytes(artifact.sizeBytes), artifact.locationLabel,
                 withDisplayPaths(host, artifact.matchedBy), host.displayPath(artifact.path)});
        }
        if (count == 0) continue;
        out << '\n' << tierHeading(tier) << " (" << count << ")\n";
        std::ostringstream rows;
        table.print(rows);
        std::istringstream lines(rows.str());
        for (std::string line; std::getline(lines, line);) out << "  " << line << '\n';
    }
}

void printAdvisory(const UninstallPlan& plan, std::ostream& out) {
    const AdvisoryEvidence& evidence = plan.advisory;
    const std::pair<const char*, const std::vector<std::string>*> groups[] = {
        {"Installer receipts", &evidence.pkgReceipts},
        {"System extensions", &evidence.systemExtensionsMatches},
        {"Plug-in registrations", &evidence.pluginKitMatches},
        {"Background items", &evidence.btmMatches},
        {"Configuration profiles", &evidence.mdmProfileMatches},
    };
    out << "\nAdvisory registrations (reported by the system, never removed here)\n";
    bool any = false;
    for (const auto& [title, lines] : groups) {
        if (lines->empty()) continue;
        any = true;
        out << "  " << title << '\n';
        for (const std::string& line : *lines) out << "    " << line << '\n';
    }
    if (!any) out << "  none\n";
}

void printTotals(const UninstallPlan& plan, std::ostream& out) {
    std::int64_t selectedBytes = 0;
    std::size_t selectedCount = 0;
    for (const DiscoveredArtifact& artifact : plan.artifacts) {
        if (!artifact.selected) continue;
        ++selectedCount;
        selectedBytes += artifact.sizeBytes;
    }
    out << "\nTotal: " << plan.artifacts.size() << " items, "
        << text::formatBytes(plan.totalBytes()) << " (the app and everything it left)"
        << "; selected: " << selectedCount << " items, " << text::formatBytes(selectedBytes)
        << '\n';
}

// One line on the terminal, rewritten as planning goes on, cleared at the end.
class TerminalProgress {
  public:
    TerminalProgress(const Host& host, std::ostream& err)
        : host_(host), err_(err), active_(&err == &std::cerr && ::isatty(STDERR_FILENO)) {}
    ~TerminalProgress() {
        if (active_) err_ << "\r\033[K" << std::flush;
    }
    ProgressObserver observer() {
        if (!active_) return {};
        return [this](const ProgressUpdate& update) {
            std::string line = update.phase;
            if (update.total > 0)
                line +=
                    " (" + std::to_string(update.done) + "/" + std::to_string(update.total) + ")";
            if (!update.currentPath.empty()) line += "  " + host_.displayPath(update.currentPath);
            if (line.size() > 120) {
                std::size_t cut = 117;  // never inside a character
                while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
                line = line.substr(0, cut) + "...";
            }
            err_ << "\r\033[K" << terminalSafe(line, false) << std::flush;
        };
    }

  private:
    const Host& host_;
    std::ostream& err_;
    bool active_;
};

int runPlan(CommandContext& context, const std::vector<std::string>& arguments) {
    const auto parsed = parseArguments(planCommand, arguments, {"--json"});
    requirePositionals(planCommand, parsed, 1, "the PATH of an .app bundle");
    if (parsed.positionals.front().empty())
        throw UsageError("plan: PATH is empty; pass the path of an .app bundle");

    const std::string path = resolvePathArgument(context, parsed.positionals.front());
    const Host& host = context.host();
    UninstallPlan plan = [&] {
        TerminalProgress progress(host, context.err);
        return ArtifactScanner::buildUninstallPlan(host, path, progress.observer());
    }();
    noteKeptItems(UserData::dropKeptItems(host, keepListForReading(host, context.err), plan),
                  context.err);
    if (parsed.has("--json")) {
        context.out << dumpJson(Json(plan));
        return kExitSuccess;
    }
    std::ostringstream report;
    printHeader(host, plan, report);
    printBlockers(host, plan, report);
    printProcesses(host, plan, report);
    printCoverage(host, plan, report);
    printArtifacts(host, plan, report);
    printAdvisory(plan, report);
    printTotals(plan, report);
    context.out << terminalSafe(report.str(), true);
    return kExitSuccess;
}

}  // namespace

const Command planCommand{
    "plan",
    "PATH [--json]",
    "Show everything that uninstalling one application would remove",
    "Inspects the bundle and lists everything on disk that belongs to it: files and\n"
    "folders in the user's and the system's Library folders, the per-user cache and\n"
    "temporary folders, launch agents and daemons, containers, group containers,\n"
    "dotfiles, shared vendor folders, Office add-ins and command-line links, each\n"
    "with its category, safety tier, reason and size. Also shows the blockers, the\n"
    "processes running from the bundle, folders that could not be read, and what\n"
    "the system's tools report (receipts, system extensions, plug-ins, background\n"
    "items, configuration profiles). Nothing is changed.\n"
    "\n"
    "Items marked [x] are selected by default (tier \"standard\"); possibly shared\n"
    "and system items are listed for review but not selected.\n"
    "\n"
    "PATH is the .app bundle, given as for \"inspect\".\n"
    "\n"
    "Options:\n"
    "  --json   Print the plan as one object with the record's field names:\n"
    "           inspection, artifacts, blockers, runningProcesses,\n"
    "           coverageWarnings, advisory (and the computed hasBlockers and\n"
    "           totalBytes). Enumerations are their raw values, absent values null,\n"
    "           paths the real on-disk paths.\n"
    "\n"
    "Progress is shown on standard error while it is a terminal.\n"
    "Exit status 1 when the bundle cannot be inspected (not an .app, missing, or no\n"
    "readable bundle identifier); the reason is printed on standard error.\n",
    runPlan,
};

}  // namespace tarnwick::cli
