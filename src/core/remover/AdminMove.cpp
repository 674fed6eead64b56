// Moving one item into the Trash with administrator rights: one prompt, and
// as root only Tarnwick's own privileged program, which checks the item again
// and renames it relative to folders opened without following links.
#include <sys/stat.h>

#include <cerrno>

#include "core/remover/RemovalActions.h"
#include "core/remover/TrashMover.h"
#include "core/remover/TrashedItems.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::SafetyRemover {
namespace {

// Every failure line carries the administrator-move action, so a report can tell this path apart
// from an ordinary move to the Trash.
ItemActionLog failed(const std::string& path, std::string detail) {
    return {path, kActionMoveToTrashAdmin, false, std::move(detail)};
}

}  // namespace

// Wraps the single path in a gate selection and hands its effects to the overload below, which
// does all the work.
ItemActionLog moveToTrashWithAdminPrivileges(const Host& host, const std::string& path,
                                             double promptTimeoutSeconds) {
    gate::Gate gate(host, {{path}, {}});
    return moveToTrashWithAdminPrivileges(gate.effects(), path, promptTimeoutSeconds);
}

ItemActionLog moveToTrashWithAdminPrivileges(gate::Effects& effects, const std::string& path,
                                             double promptTimeoutSeconds) {
    const Host& host = effects.host();
    // The gate is asked first, so a refused item fails before any password prompt appears.
    if (std::string refusal = effects.removalRefusal(path, false); !refusal.empty())
        return failed(path, refusal);

    const std::string trash = trashFolderForItem(host, path);
    struct stat item {};
    // lstat judges a link itself rather than its target. The volume check below exists because a
    // rename cannot cross file systems.
    if (::lstat(path.c_str(), &item) != 0) return failed(path, "Target no longer exists");
    struct stat trashStatus {};
    if (::lstat(trash.c_str(), &trashStatus) != 0 || !S_ISDIR(trashStatus.st_mode))
        return failed(path, "User Trash folder unavailable or invalid (" + trash + ")");
    if (item.st_dev != trashStatus.st_dev)
        return failed(path, "Safety stop: target and Trash are on different volumes");

    // Nothing else is being moved, so no destinations are reserved.
    const std::string destination = uniqueTrashDestination(path, trash, {});
    gate::AdministratorRun run;
    run.moves.push_back({path, text::lastPathComponent(destination)});
    run.prompt = "Tarnwick needs administrator permission to move \"" +
                 text::lastPathComponent(path) + "\" to the Trash.";
    const auto outcome = effects.runAsAdministrator(run, promptTimeoutSeconds);
    // The run holds exactly one move, so the first refusal is this item's; a refused move is
    // reported with the gate's own text.
    if (!outcome.moveRefusals.front().empty()) return failed(path, outcome.moveRefusals.front());

    // A nonzero exit is explained in this order of preference: cancellation, the move step's own
    // failure, the raw output, and last the bare exit code.
    if (outcome.result.exitCode != 0) {
        const std::string out = outcome.output();
        if (outcome.canceled())
            return failed(path, "Administrator authentication canceled by user.");
        if (std::string reason = outcome.stepFailure(outcome.moveSteps.front()); !reason.empty())
            return failed(path, reason);
        if (out.empty())
            return failed(path, "Admin move to Trash failed (exit " +
                                    std::to_string(outcome.result.exitCode) + ")");
        return failed(path, out);
    }
    struct stat after {};
    // Success rests on the source being gone, not on the exit code; any lstat error other than
    // ENOENT still counts as present.
    if (::lstat(path.c_str(), &after) != 0 && errno == ENOENT)
        return {
            path, kActionMoveToTrashAdmin, true,
            "Moved to Trash with admin privileges (" + text::lastPathComponent(destination) + ")",
            describeTrashedItem(host, path, destination)};
    return failed(path, "Elevated move completed but source bundle still exists at " + path);
}

}  // namespace tarnwick::SafetyRemover
