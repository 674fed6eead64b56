#include <unistd.h>

#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "cli/Commands.h"
#include "cli/ProgressLine.h"
#include "cli/RecordJson.h"
#include "cli/RemovalReportText.h"
#include "cli/TerminalText.h"
#include "cli/UserDataSteps.h"
#include "core/orphans/OrphanScanner.h"
#include "core/remover/OrphanRemoval.h"
#include "core/text/ByteCount.h"
#include "core/text/TextUtilities.h"
#include "platform/Trash.h"

namespace tarnwick::cli {
namespace {

// What happens to an item, for the summary before asking.
std::string fateOf(const OrphanItem& item) {
    if (item.requiresAdmin) return "system items, under one administrator prompt";
    switch (item.kind) {
        case OrphanItemKind::file:
            return item.isSymlink ? "links removed (never what they point to)" : "files to the Trash";
        case OrphanItemKind::pkgReceipt: return "installer receipts forgotten (administrator prompt)";
        case OrphanItemKind::keychainGeneric:
        case OrphanItemKind::keychainInternet:
        case OrphanItemKind::keychainCertificate: return "keychain items deleted";
        case OrphanItemKind::launchServicesHandler: return "LaunchServices handler bindings pruned";
        case OrphanItemKind::launchServicesRegistration:
            return "stale LaunchServices registrations removed";
    }
    return "other";
}

bool confirm(std::size_t count, std::ostream& out) {
    out << "\nRemove " << count << " leftover item(s)? Files go to the Trash and can be "
        << "recovered there; receipts, keychain items and LaunchServices entries cannot. [y/N] "
        << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    answer = text::asciiLowercased(text::trimmedWhitespace(answer));
    return answer == "y" || answer == "yes";
}

// Naming something the user keeps is refused with the entry that keeps it.
void refuseKeptSelection(const Host& host, const UserData::KeepList& keepList,
                         const OrphanScanResult& result, const std::vector<std::string>& names) {
    if (keepList.empty()) return;
    UserData::KeptPlaces kept(host, keepList);
    for (const std::string& name : names) {
        refuseKept("clean", name, kept.keeperOfIdentifier(name));
        if (name.starts_with('/')) refuseKept("clean", name, kept.keeperOfPath(name));
        for (const auto& group : result.groups)
            for (const auto& item : group.items)
                if (item.path == name) refuseKept("clean", name, kept.keeperOf(group, item));
    }
}

int runClean(CommandContext& context, const std::vector<std::string>& arguments) {
    const auto parsed = parseArguments(cleanCommand, arguments, {"--dry-run", "--yes", "--json"});
    if (parsed.positionals.empty())
        throw UsageError(
            "clean: nothing is selected; name a leftover group (its identifier) or an item "
            "(its path as scan --json prints it)");
    const bool dryRun = parsed.has("--dry-run");
    const bool json = parsed.has("--json");
    const Host& host = context.host();
    if (!host.isSimulated() && !platform::runningOnMac())
        throw UsageError(std::string("clean: ") + platform::kNotAMacMessage);

    const UserData::KeepList keepList = keepListForRemoval(host, "clean");
    ProgressLine progress(host, context.err);
    OrphanScanResult result = OrphanScanner::scan(host, progress.observer());
    progress.clear();
    refuseKeptSelection(host, keepList, result, parsed.positionals);
    UserData::dropKeptItems(host, keepList, result);
    std::vector<OrphanItem> selected;
    std::set<std::string> taken;
    for (const std::string& name : parsed.positionals) {
        bool found = false;
        for (const auto& group : result.groups) {
            for (const auto& item : group.items) {
                if (group.identifier != name && item.path != name) continue;
                found = true;
                if (!taken.insert(item.path).second) continue;
                selected.push_back(item);
                selected.back().selected = true;
            }
        }
        if (!found)
            throw UsageError("clean: the scan found no leftover group or item named \"" + name +
                             "\"; see tarnwick-cli scan --json");
    }

    std::ostream& humanOut = json ? context.err : context.out;
    std::map<std::string, std::pair<std::size_t, std::int64_t>> byFate;
    std::int64_t total = 0;
    for (const auto& item : selected) {
        auto& [count, bytes] = byFate[fateOf(item)];
        ++count;
        bytes += std::max<std::int64_t>(item.sizeBytes, 0);
        total += std::max<std::int64_t>(item.sizeBytes, 0);
    }
    std::ostringstream preview;
    for (const auto& item : selected) {
        std::string label = item.labelForDisplay(host);
        if (item.kind == OrphanItemKind::file && !label.starts_with("~"))
            label = host.displayPath(label);
        preview << "  " << label << "  (" << fateOf(item) << ")\n";
    }
    preview << '\n';
    for (const auto& [fate, summary] : byFate)
        preview << summary.first << " " << fate << " (" << text::formatBytes(summary.second)
                << ")\n";
    preview << "Selected: " << selected.size() << " item(s) \u2022 " << text::formatBytes(total)
            << '\n';
    humanOut << terminalSafe(preview.str(), true);

    if (!dryRun && !parsed.has("--yes")) {
        if (!::isatty(STDIN_FILENO))
            throw UsageError(
                "clean: standard input is not a terminal, so nothing can be confirmed; pass "
                "--yes to remove the selected leftovers without asking");
        if (!confirm(selected.size(), humanOut)) {
            humanOut << "Nothing was changed.\n";
            return kExitFailure;
        }
    }

    const RemovalReport report =
        SafetyRemover::trashOrphanItems(host, selected, dryRun, progress.observer());
    progress.clear();
    if (!dryRun) {
        std::vector<std::string> groupNames;
        for (const auto& group : result.groups)
            for (const auto& item : group.items)
                if (taken.contains(item.path)) {
                    groupNames.push_back(group.displayName);
                    break;
                }
        recordInHistory(host, UserData::RemovalKind::leftovers,
                        UserData::leftoverSubject(groupNames), report, context.err);
    }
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

const Command cleanCommand{
    "clean",
    "SELECTION... [--dry-run] [--yes] [--json]",
    "Remove leftovers of applications that are gone",
    "Scans for leftovers, then removes what SELECTION names: a group identifier\n"
    "selects all its items, an item's path as scan --json prints it (pkg:,\n"
    "keychain:, lshandlers:, lsreg: included) selects that item. Nothing is selected\n"
    "without arguments. Shows what will happen to each kind (files to the Trash,\n"
    "receipts forgotten, keychain items deleted, LaunchServices entries pruned,\n"
    "system items under one administrator prompt), asks, then removes.\n"
    "\n"
    "Options:\n"
    "  --dry-run   Show what would be done; change nothing.\n"
    "  --yes       Do not ask (required without a terminal).\n"
    "  --json      Print the RemovalReport; the preview then goes to standard error.\n"
    "\n"
    "While standard error is a terminal, the progress is shown there.\n"
    "Without --root on a system that is not a Mac, nothing is removed.\n"
    "Exit status 0 when everything succeeded and was verified; 1 when anything\n"
    "failed or lingers, or the question was answered no; 2 for a usage error or no\n"
    "terminal without --yes.\n",
    runClean,
};

}  // namespace tarnwick::cli
