/*
 * Moves one item into its Trash through a gate's effects, and proposes free names inside a Trash
 * folder. The Host overload builds a gate that selects only `path` and hands off to the Effects
 * overload. That overload tries the user move first and goes to the administrator mover only after
 * a permission failure on an item that needs administrator rights to rename. A successful line
 * carries the item's description, recorded at its new location by describeTrashedItem.
 */
#include "core/remover/TrashMover.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <variant>

#include "core/remover/RemovalActions.h"
#include "core/remover/TrashedItems.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"
#include "platform/Formatters.h"
#include "platform/Trash.h"

namespace tarnwick::SafetyRemover {
namespace {

using text::joinPath;
using text::lastPathComponent;

// Cap on time-stamped names: with a stamp of "14-03-09" the loop tries "14-03-09", then
// "14-03-09-2" up to "14-03-09-50", before falling back to a random suffix.
constexpr int kMaxTimeStampedNames = 50;

}  // namespace

ItemActionLog moveToTrash(const Host& host, const std::string& path, bool allowAdminElevation,
                          double adminPromptTimeoutSeconds) {
    gate::Gate gate(host, {{path}, {}});
    return moveToTrash(gate.effects(), path, allowAdminElevation, adminPromptTimeoutSeconds);
}

ItemActionLog moveToTrash(gate::Effects& effects, const std::string& path, bool allowAdminElevation,
                          double adminPromptTimeoutSeconds) {
    auto moved = effects.moveToTrash(path);
    // `moved` holds either the item's new location in the Trash or a PlatformError.
    if (auto* location = std::get_if<std::string>(&moved)) {
        // The message names what the item is called in the Trash, which may differ from its
        // original name; an empty last component shows "Trash" instead.
        const std::string name = lastPathComponent(*location);
        return {path, kActionMoveToTrash, true,
                "Moved to Trash (" + (name.empty() ? std::string("Trash") : name) + ")",
                describeTrashedItem(effects.host(), path, *location)};
    }
    const auto& error = std::get<platform::PlatformError>(moved);
    // All three conditions must hold for the administrator retry; any other failure is logged with
    // the error's description and `succeeded` false.
    if (allowAdminElevation && isPermissionError(error) && requiresAdminForRename(path))
        return moveToTrashWithAdminPrivileges(effects, path, adminPromptTimeoutSeconds);
    return {path, kActionMoveToTrash, false, error.description};
}

std::string uniqueTrashDestination(const std::string& path, const std::string& trashFolder,
                                   const std::unordered_set<std::string>& reservedPaths) {
    const std::string name = lastPathComponent(path);
    const std::string plain = joinPath(trashFolder, name);
    int error = 0;
    const bool plainReserved = reservedPaths.contains(plain);
    // isAbsent sets `error` when it cannot decide whether the path exists; a reserved plain name
    // skips the call, so `error` stays 0.
    if (!plainReserved && PathUtilities::isAbsent(plain, error)) return plain;

    const std::string stamp =
        platform::formatLocalTime(std::chrono::system_clock::now(), "HH-mm-ss");
    // The stamp plus six characters of a random UUID gives a name that is not probed further.
    if (!plainReserved && error != 0)  // existence cannot be decided: a name nobody else picks
        return joinPath(
            trashFolder,
            platform::trashNameVariant(name, stamp + "-" + Uuid::random().toString().substr(0, 6)));

    for (int n = 1; n <= kMaxTimeStampedNames; ++n) {
        const std::string suffix = n == 1 ? stamp : stamp + "-" + std::to_string(n);
        const std::string candidate =
            joinPath(trashFolder, platform::trashNameVariant(name, suffix));
        if (reservedPaths.contains(candidate)) continue;
        // A candidate that is not shown to be absent is passed over, as is a reserved one.
        if (PathUtilities::isAbsent(candidate, error)) return candidate;
    }
    // Once all fifty stamped names are taken or reserved, eight UUID characters form the suffix;
    // this name is not checked.
    return joinPath(trashFolder, platform::trashNameVariant(
                                     name, stamp + "-" + Uuid::random().toString().substr(0, 8)));
}

std::string trashFolderForItem(const Host& host, const std::string& path) {
    if (auto folder = platform::trashFolderFor(host, path)) return *folder;
    return host.homePath(".Trash");
}

}  // namespace tarnwick::SafetyRemover
