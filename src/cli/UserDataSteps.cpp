/*
 * Wraps the keep list and history from UserData in the steps the commands share. These are:
 * reading the keep list strictly before a removal or leniently before a report, refusing and
 * noting kept items, choosing the removal that restore puts back, and saving a finished removal.
 * Problems the user must act on are thrown as UsageError or std::runtime_error with the command's
 * name in front. Problems that do not change what was removed are written as warnings passed
 * through terminalSafe.
 */
#include "cli/UserDataSteps.h"

#include <ostream>
#include <stdexcept>

#include "cli/Command.h"
#include "cli/SavedReport.h"
#include "cli/TerminalText.h"
#include "core/system/PathUtilities.h"
#include "core/text/ByteCount.h"

namespace tarnwick::cli {

UserData::KeepList keepListForRemoval(const Host& host, std::string_view command) {
    auto read = UserData::readKeepList(host);
    // A problem throws here instead of warning, so a removal never goes ahead with an unknown keep
    // list.
    if (read.problem)
        throw std::runtime_error(std::string(command) + ": " + *read.problem +
                                 ". Nothing was removed: without the list, what you asked to "
                                 "keep is not known. Move the file aside or fix it, then run "
                                 "again.");
    // read is a local, so its list is moved out rather than copied.
    return std::move(read.list);
}

UserData::KeepList keepListForReading(const Host& host, std::ostream& err) {
    auto read = UserData::readKeepList(host);
    if (read.problem)
        err << terminalSafe(
            "warning: " + *read.problem + "; kept items are shown as if nothing were kept.\n",
            true);
    return std::move(read.list);
}

void noteKeptItems(const UserData::DroppedItems& dropped, std::ostream& err) {
    if (dropped.count == 0) return;
    err << dropped.count << " item(s) kept by you (" << text::formatBytes(dropped.bytes)
        << ") left out; see tarnwick-cli keep list\n";
}

void refuseKept(std::string_view command, const std::string& what,
                const std::optional<std::string>& keeper) {
    // No keeper means the item is not kept, so there is nothing to refuse.
    if (!keeper) return;
    throw UsageError(std::string(command) + ": " + what + " is kept by you (keep list: " + *keeper +
                     "); Tarnwick never removes it. To allow it, run tarnwick-cli keep "
                     "remove " +
                     *keeper);
}

void refuseKeptArtifact(const Host& host, const UserData::KeepList& list, const UninstallPlan& plan,
                        const std::string& given, const std::string& path) {
    // An empty list keeps nothing, so KeptPlaces is not built at all.
    if (list.empty()) return;
    UserData::KeptPlaces kept(host, list);
    // Both sides are standardized so that differently written paths to the same item compare
    // equal.
    const std::string wanted = PathUtilities::standardizedPath(host, path);
    // The first plan item at the path decides, through keeperOf. Only a path where no item lies is
    // checked with keeperOfPath.
    for (const auto& artifact : plan.artifacts)
        if (PathUtilities::standardizedPath(host, artifact.path) == wanted)
            return refuseKept("uninstall", "--include " + given, kept.keeperOf(artifact));
    refuseKept("uninstall", "--include " + given, kept.keeperOfPath(path));
}

std::vector<ItemActionLog> removalToPutBack(CommandContext& context,
                                            const ParsedArguments& parsed) {
    if (parsed.has("--last")) {
        if (!parsed.positionals.empty())
            throw UsageError("restore: --last takes no REPORT.json or ID");
        const auto listing = UserData::readHistory(context.host());
        if (listing.error) throw UsageError("restore: " + *listing.error);
        // Returns the first entry in the listing that could be read, skipping those with a
        // problem.
        for (const auto& entry : listing.entries)
            if (!entry.problem) return entry.actions;
        throw UsageError(
            "restore: the history holds no readable removal; see tarnwick-cli "
            "history");
    }
    if (parsed.positionals.size() != 1)
        throw UsageError(
            "restore: expected the REPORT.json of one removal, a history ID or "
            "--last; see tarnwick-cli restore --help");
    const std::string& given = parsed.positionals.front();
    // An argument that ends in .json, holds a "/" or is empty is read as a report file. Anything
    // else, such as "3f2a", is looked up as a history id.
    if (given.ends_with(".json") || given.find('/') != std::string::npos || given.empty())
        return readSavedRemovalReport(given);
    const auto entry = UserData::readHistoryEntry(context.host(), given);
    if (entry.problem)
        throw UsageError("restore: history entry " + given + " cannot be used: " + *entry.problem +
                         "; see tarnwick-cli history");
    return entry.actions;
}

void recordInHistory(const Host& host, UserData::RemovalKind kind, const std::string& subject,
                     const RemovalReport& report, std::ostream& out) {
    const auto saved = UserData::saveToHistory(host, kind, subject, report);
    // saveToHistory gives back either a SaveFailure or the entry's id. A failure is only a warning
    // and leaves the removal's outcome as it was.
    if (const auto* failure = std::get_if<UserData::SaveFailure>(&saved)) {
        out << terminalSafe(
            "warning: the report was not saved in the history: " + failure->reason + "\n", true);
        return;
    }
    // Nothing is said when the id comes back empty.
    if (std::get<std::string>(saved).empty()) return;
    out << terminalSafe("Saved in the history as " + std::get<std::string>(saved) +
                            "; tarnwick-cli restore " + std::get<std::string>(saved) +
                            " puts back what can go back.\n",
                        true);
}

}  // namespace tarnwick::cli
