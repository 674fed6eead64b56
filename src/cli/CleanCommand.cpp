#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Confirmation.h"
#include "cli/LeftoverSelection.h"
#include "cli/ProgressLine.h"
#include "cli/RecordJson.h"
#include "cli/RemovalReportText.h"
#include "cli/TerminalText.h"
#include "cli/UserDataSteps.h"
#include "cli/Wording.h"
#include "core/orphans/OrphanScanner.h"
#include "core/remover/OrphanRemoval.h"
#include "core/text/ByteCount.h"
#include "core/text/TextUtilities.h"
#include "platform/Trash.h"

namespace tarnwick::cli {
namespace {

// What happens to an item: the thing, in one and in many, and what is done.
struct Fate {
    std::string_view one, many, done;
    bool toTrash;
};

Fate fateOf(const OrphanItem& item) {
    if (item.requiresAdmin)
        return {"system item", "system items", "to the Trash, under one administrator prompt",
                true};
    switch (item.kind) {
        case OrphanItemKind::file:
            if (item.isSymlink)
                return {"link", "links", "removed, never what they point to", false};
            return {"file", "files", "to the Trash", true};
        case OrphanItemKind::pkgReceipt:
            // A package installed for the user alone: its receipt is the user's own.
            if (isHomeReceipt(item))
                return {"installer receipt of your home", "installer receipts of your home",
                        "forgotten by you, no administrator needed; cannot be put back", false};
            return {"installer receipt", "installer receipts",
                    "forgotten under the administrator prompt; cannot be put back", false};
        case OrphanItemKind::keychainGeneric:
        case OrphanItemKind::keychainInternet:
        case OrphanItemKind::keychainCertificate:
            return {"keychain item", "keychain items", "deleted; cannot be put back", false};
        case OrphanItemKind::launchServicesHandler:
            return {"LaunchServices handler binding", "LaunchServices handler bindings",
                    "pruned; cannot be put back", false};
        case OrphanItemKind::launchServicesRegistration:
            return {"stale LaunchServices registration", "stale LaunchServices registrations",
                    "removed; cannot be put back", false};
    }
    return {"item", "items", "removed", false};
}

std::string preview(const Host& host, const std::vector<OrphanItem>& selected) {
    std::map<std::string_view, std::pair<std::size_t, std::int64_t>> byFate;
    std::int64_t total = 0;
    std::ostringstream text;
    for (const auto& item : selected) {
        const Fate fate = fateOf(item);
        auto& [count, bytes] = byFate[fate.one];
        ++count;
        bytes += std::max<std::int64_t>(item.sizeBytes, 0);
        total += std::max<std::int64_t>(item.sizeBytes, 0);
        std::string label = item.labelForDisplay(host);
        if (item.kind == OrphanItemKind::file && !label.starts_with("~"))
            label = host.displayPath(label);
        text << "  " << oneLine(label) << "  (" << fate.done << ")\n";
    }
    text << '\n';
    for (const auto& item : selected) {
        const Fate fate = fateOf(item);
        const auto found = byFate.find(fate.one);
        if (found == byFate.end()) continue;  // summed up already
        const auto [count, bytes] = found->second;
        text << counted(count, fate.one, fate.many) << " " << fate.done;
        if (bytes > 0) text << " (" << text::formatBytes(bytes) << ")";
        text << '\n';
        byFate.erase(found);
    }
    text << "Selected: " << counted(selected.size(), "item") << " \u2022 "
         << text::formatBytes(total) << '\n';
    return text.str();
}

std::string question(const std::vector<OrphanItem>& selected) {
    const bool allToTrash =
        std::all_of(selected.begin(), selected.end(),
                    [](const OrphanItem& item) { return fateOf(item).toTrash; });
    const std::string items = counted(selected.size(), "item");
    return allToTrash ? "Move " + items + " to the Trash?" : "Remove " + items + "?";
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
            "clean: nothing is selected; name a leftover group (its identifier or name) or an "
            "item (its path) as scan prints them");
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
    const std::vector<OrphanItem> selected = selectLeftovers(context, result, parsed.positionals);
    std::ostream& humanOut = json ? context.err : context.out;
    context.write(humanOut, preview(host, selected));

    if (!dryRun && !parsed.has("--yes") &&
        !confirmed(humanOut, "clean", question(selected), "remove the selected leftovers")) {
        humanOut << "Nothing was changed.\n";
        return kExitFailure;
    }

    const RemovalReport report =
        SafetyRemover::trashOrphanItems(host, selected, dryRun, progress.observer());
    progress.clear();
    if (!dryRun) {
        std::set<std::string> taken;
        for (const auto& item : selected) taken.insert(item.path);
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
        context.write(context.out, text.str());
    }
    return report.allSucceeded() ? kExitSuccess : kExitFailure;
}

}  // namespace

const Command cleanCommand{
    "clean",
    "SELECTION... [--dry-run] [--yes] [--json]",
    "Remove leftovers of applications that are gone",
    "Scans for leftovers, then removes what SELECTION names, in any form scan\n"
    "prints it: a group's identifier or display name (ignoring case) selects all\n"
    "its items; an item's path as scan shows it (\"~/Library/...\"), its Mac path,\n"
    "its real on-disk path, or its key as scan --json prints it (pkg:, keychain:,\n"
    "lshandlers:, lsreg:) selects that item. Nothing is selected without arguments.\n"
    "Shows what will happen to each kind (files to the Trash,\n"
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
