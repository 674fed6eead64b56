#include <ostream>
#include <sstream>
#include <tuple>

#include "cli/AppArguments.h"
#include "cli/Commands.h"
#include "cli/DisplayPaths.h"
#include "cli/PathArguments.h"
#include "cli/ProgressLine.h"
#include "cli/RecordJson.h"
#include "cli/TerminalText.h"
#include "cli/TextTable.h"
#include "cli/UserDataSteps.h"
#include "core/planner/AdvisoryFields.h"
#include "core/planner/ArtifactScanner.h"
#include "core/records/RawValue.h"
#include "core/text/ByteCount.h"

namespace tarnwick::cli {

namespace {

void printHeader(const Host& host, const UninstallPlan& plan, std::ostream& out) {
    const AppInspection& app = plan.inspection;
    out << oneLine(app.appName) << "  (" << oneLine(app.bundleID) << ", version "
        << oneLine(app.version) << ")\n"
        << "  " << oneLine(host.displayPath(app.appPath)) << '\n';
    if (plan.bundleInTrash)
        out << "  Already in the Trash: the application is not moved again; below is what it "
               "left behind.\n";
}

// A row of systemextensionsctl as fields: "com.v.ext 1.0/14  Name  team T  activated enabled".
std::string systemExtensionText(const std::string& line) {
    const auto row = AdvisoryFields::systemExtension(line);
    if (!row) return oneLine(line);
    std::string text = row->identifier + " " + row->version;
    if (!row->build.empty()) text += "/" + row->build;
    return oneLine(text + "  " + row->name + "  team " + row->teamID + "  " + row->state);
}

// A line of pluginkit as fields: "com.v.share 2.1  elected to use  /Applications/…/Share.appex".
std::string pluginText(const std::string& line) {
    const auto plugin = AdvisoryFields::plugIn(line);
    if (!plugin) return oneLine(line);
    std::string text = plugin->identifier + " " + plugin->version;
    if (!plugin->state.empty()) text += "  " + plugin->state;
    if (!plugin->path.empty()) text += "  " + plugin->path;
    return oneLine(text);
}

void printBlockers(const Host& host, const UninstallPlan& plan, std::ostream& out) {
    if (plan.blockers.empty()) {
        out << "\nBlockers: none\n";
        return;
    }
    out << "\nBlockers (" << plan.blockers.size() << ")\n";
    for (const UninstallBlocker& blocker : plan.blockers) {
        const std::string detail = blocker.kind == BlockerKind::registeredSystemExtension
                                       ? systemExtensionText(blocker.detail)
                                       : oneLine(blocker.detail);
        out << "  ! " << oneLine(blocker.title) << '\n'
            << "    " << withDisplayPaths(host, detail) << '\n';
        if (blocker.path) out << "    " << oneLine(host.displayPath(*blocker.path)) << '\n';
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
        out << "  " << process.pid << "  " << oneLine(host.displayPath(process.path)) << '\n';
}

void printCoverage(const Host& host, const UninstallPlan& plan, std::ostream& out) {
    if (plan.coverageWarnings.empty()) return;
    out << "\nUnreadable folders (" << plan.coverageWarnings.size()
        << ") — the plan may be incomplete\n";
    for (const CoverageWarning& warning : plan.coverageWarnings)
        out << "  " << oneLine(host.displayPath(warning.path)) << ": " << oneLine(warning.reason)
            << '\n';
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

void printArtifacts(const Host& host, const UninstallPlan& plan, std::optional<std::size_t> columns,
                    std::ostream& out) {
    for (SafetyTier tier :
         {SafetyTier::standard, SafetyTier::sharedReview, SafetyTier::manualSystem}) {
        TextTable table({"", "CATEGORY", "SIZE", "LOCATION", "REASON", "PATH"});
        table.shrink(3, TextTable::Shrink::atEnd)
            .shrink(4, TextTable::Shrink::atEnd)
            .shrink(5, TextTable::Shrink::asPath);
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
        table.print(rows, columns ? std::optional(*columns - 2) : std::nullopt);
        std::istringstream lines(rows.str());
        for (std::string line; std::getline(lines, line);) out << "  " << line << '\n';
    }
}

void printAdvisory(const Host& host, const UninstallPlan& plan, std::ostream& out) {
    const AdvisoryEvidence& evidence = plan.advisory;
    using Shown = std::string (*)(const std::string&);
    const std::tuple<const char*, const std::vector<std::string>*, Shown> groups[] = {
        {"Installer receipts", &evidence.pkgReceipts, nullptr},
        {"System extensions", &evidence.systemExtensionsMatches, systemExtensionText},
        {"Plug-in registrations", &evidence.pluginKitMatches, pluginText},
        {"Background items", &evidence.btmMatches, nullptr},
        {"Configuration profiles", &evidence.mdmProfileMatches, nullptr},
    };
    out << "\nAdvisory registrations (reported by the system, never removed here)\n";
    bool any = false;
    for (const auto& [title, lines, shown] : groups) {
        if (lines->empty()) continue;
        any = true;
        out << "  " << title << '\n';
        for (const std::string& line : *lines)
            out << "    " << withDisplayPaths(host, shown ? shown(line) : oneLine(line)) << '\n';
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

int runPlan(CommandContext& context, const std::vector<std::string>& arguments) {
    const auto parsed = parseArguments(planCommand, arguments, {"--json"});
    requirePositionals(planCommand, parsed, 1, "the PATH of an .app bundle (or its name)");
    if (parsed.positionals.front().empty())
        throw UsageError("plan: PATH is empty; pass the path of an .app bundle");

    const std::string path = resolveAppArgument(context, parsed.positionals.front(), "plan");
    const Host& host = context.host();
    UninstallPlan plan = [&] {
        ProgressLine progress(host, context.err);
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
    printArtifacts(host, plan, context.columnsOf(context.out), report);
    printAdvisory(host, plan, report);
    printTotals(plan, report);
    context.write(context.out, report.str());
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
    "PATH is the .app bundle, its name or its bundle identifier, as for \"inspect\".\n"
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
