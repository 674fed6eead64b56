#include "core/remover/AdminOrphanBatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <unordered_set>

#include "core/remover/RemovalActions.h"
#include "core/remover/TrashedItems.h"
#include "core/system/CommandRunner.h"
#include "core/system/PathSafety.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::SafetyRemover {

const std::string_view kAdminOrphanBatchScript = R"script(on run argv
    set ownerSpec to item 1 of argv
    set uidStr to item 2 of argv
    set promptMsg to item 3 of argv
    set cmd to ""
    set i to 4
    set n to count of argv
    repeat while i <= n
        set opKind to item i of argv
        set arg1 to item (i + 1) of argv
        set arg2 to item (i + 2) of argv
        if opKind is "MV" then
            set preBootout to ""
            if arg1 starts with "/Library/LaunchDaemons/" and arg1 ends with ".plist" then
                set preBootout to "(/bin/launchctl bootout system " & quoted form of arg1 & " >/dev/null 2>&1 || true); "
            else if arg1 starts with "/Library/LaunchAgents/" and arg1 ends with ".plist" then
                set preBootout to "(/bin/launchctl bootout gui/" & uidStr & " " & quoted form of arg1 & " >/dev/null 2>&1 || true); "
            end if
            set stepCmd to "(" & preBootout & "if [ ! -e " & quoted form of arg2 & " ] && [ ! -L " & quoted form of arg2 & " ]; then /bin/mv -n -- " & quoted form of arg1 & " " & quoted form of arg2 & " && (/usr/sbin/chown -Rh -- " & quoted form of ownerSpec & " " & quoted form of arg2 & " || true) && ([ -L " & quoted form of arg2 & " ] || /bin/chmod -R u+w -- " & quoted form of arg2 & " || true); fi)"
        else if opKind is "PKG" then
            set stepCmd to "(/usr/sbin/pkgutil --forget " & quoted form of arg1 & " >/dev/null 2>&1 || true)"
        else
            set stepCmd to ""
        end if
        if stepCmd is not "" then
            if cmd is "" then
                set cmd to stepCmd
            else
                set cmd to cmd & "; " & stepCmd
            end if
        end if
        set i to i + 3
    end repeat
    do shell script cmd with prompt promptMsg with administrator privileges
end run)script";

namespace {

constexpr double kReceiptQueryTimeoutSeconds = 4;
constexpr const char* kCanceledText = "Administrator authentication canceled by user.";

struct MoveOperation {
    std::size_t index;
    std::string source;
    std::string destination;
};

struct ReceiptOperation {
    std::size_t index;
    std::string itemPath;
    std::string pkgID;
};

bool goneByNoFollowStatus(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

bool receiptIsUnknown(const CommandResult& query) {
    return query.isWholeAnswer() && query.exitCode == 1 &&
           query.stderr.find("No receipt for") != std::string::npos;
}

std::string receiptID(const OrphanItem& item) {
    const auto found = item.payload.find(OrphanPayloadKey::pkgID);
    return found == item.payload.end() ? std::string() : found->second;
}

}  // namespace

std::string adminOrphanBatchPrompt(std::size_t moves, std::size_t receipts,
                                   const std::string& firstSourceName) {
    const std::string lead = "Tarnwick needs administrator permission to ";
    if (receipts == 0 && moves == 1)
        return lead + "move \"" + firstSourceName + "\" to the Trash.";
    if (receipts == 0)
        return lead + "move " + std::to_string(moves) + " system leftover item(s) to the Trash.";
    if (moves > 0)
        return lead + "move " + std::to_string(moves) +
               " system leftover(s) to the Trash and forget " + std::to_string(receipts) +
               " package receipt(s).";
    return lead + "forget " + std::to_string(receipts) + " orphaned package receipt(s).";
}

AdminOrphanBatchResult executeAdminOrphanBatch(const Host& host,
                                               const std::vector<OrphanItem>& fileItems,
                                               const std::vector<OrphanItem>& pkgItems,
                                               double promptTimeoutSeconds) {
    std::vector<std::optional<ItemActionLog>> fileLogs(fileItems.size());
    std::vector<std::optional<ItemActionLog>> pkgLogs(pkgItems.size());
    auto fileFailed = [&](std::size_t i, std::string detail) {
        fileLogs[i] = ItemActionLog(fileItems[i].path, kActionMoveToTrashAdmin, false,
                                    std::move(detail));
    };
    auto pkgFailed = [&](std::size_t i, std::string detail) {
        pkgLogs[i] = ItemActionLog(pkgItems[i].path, kActionPkgutilForget, false,
                                   std::move(detail));
    };

    const std::string trash =
        trashFolderForItem(host, fileItems.empty() ? host.path("/Library") : fileItems[0].path);
    struct stat trashStatus {};
    const bool trashUsable =
        ::lstat(trash.c_str(), &trashStatus) == 0 && S_ISDIR(trashStatus.st_mode);

    std::vector<MoveOperation> moves;
    std::unordered_set<std::string> reserved;
    for (std::size_t i = 0; i < fileItems.size(); ++i) {
        const std::string& path = fileItems[i].path;
        if (!trashUsable) {
            fileFailed(i, "User Trash folder unavailable or invalid (" + trash + ")");
            continue;
        }
        const auto validation = PathSafety::validateForDeletion(host, path, true);
        if (!validation.isSafe) {
            fileFailed(i, validation.reason);
            continue;
        }
        struct stat item {};
        if (::lstat(path.c_str(), &item) != 0) {
            fileFailed(i, "Target no longer exists");
            continue;
        }
        if (item.st_dev != trashStatus.st_dev) {
            fileFailed(i, "Safety stop: target and Trash are on different volumes");
            continue;
        }
        std::string destination = uniqueTrashDestination(path, trash, reserved);
        reserved.insert(destination);
        moves.push_back({i, path, std::move(destination)});
    }

    std::vector<ReceiptOperation> receipts;
    for (std::size_t i = 0; i < pkgItems.size(); ++i) {
        const std::string id = receiptID(pkgItems[i]);
        if (id.empty() || !PathSafety::isSafePkgReceiptID(id)) {
            pkgFailed(i, "Unsafe or protected package receipt ID");
            continue;
        }
        receipts.push_back({i, pkgItems[i].path, id});
    }

    if (!moves.empty() || !receipts.empty()) {
        std::vector<std::string> arguments = {
            "-e", std::string(kAdminOrphanBatchScript), "--",
            std::to_string(::getuid()) + ":" + std::to_string(::getgid()),
            std::to_string(::getuid()),
            adminOrphanBatchPrompt(moves.size(), receipts.size(),
                                   moves.empty() ? std::string()
                                                 : text::lastPathComponent(moves[0].source))};
        for (const MoveOperation& move : moves)
            arguments.insert(arguments.end(), {"MV", move.source, move.destination});
        for (const ReceiptOperation& receipt : receipts)
            arguments.insert(arguments.end(), {"PKG", receipt.pkgID, ""});

        const CommandResult run =
            CommandRunner::run(host.path("/usr/bin/osascript"), arguments, promptTimeoutSeconds);
        const std::string out = text::trimmedWhitespaceAndNewlines(run.combinedOutput());
        const bool canceled = out.find("-128") != std::string::npos ||
                              text::asciiLowercased(out).find("user canceled") != std::string::npos;

        for (const MoveOperation& move : moves) {
            if (goneByNoFollowStatus(move.source)) {
                fileLogs[move.index] = ItemActionLog(
                    move.source, kActionMoveToTrashAdmin, true,
                    "Moved to Trash with admin privileges (" +
                        text::lastPathComponent(move.destination) + ")",
                    describeTrashedItem(host, move.source, move.destination));
            } else if (canceled) {
                fileFailed(move.index, kCanceledText);
            } else {
                fileFailed(move.index, !out.empty()
                                           ? out
                                           : "Item still exists after elevated move (exit " +
                                                 std::to_string(run.exitCode) + ")");
            }
        }
        for (const ReceiptOperation& receipt : receipts) {
            const CommandResult query =
                CommandRunner::run(host.path("/usr/sbin/pkgutil"), {"--pkg-info", receipt.pkgID},
                                   kReceiptQueryTimeoutSeconds);
            // Only pkgutil's own answer that it has no such receipt counts as gone:
            // a tool that could not start or was ended proves nothing.
            if (receiptIsUnknown(query)) {
                pkgLogs[receipt.index] = ItemActionLog(receipt.itemPath, kActionPkgutilForget, true,
                                                       "Forgot receipt " + receipt.pkgID);
            } else if (canceled) {
                pkgFailed(receipt.index, kCanceledText);
            } else {
                pkgFailed(receipt.index,
                          !out.empty() ? out : "Receipt still registered after pkgutil --forget");
            }
        }
    }

    AdminOrphanBatchResult result;
    for (std::size_t i = 0; i < fileItems.size(); ++i)
        result.fileLogs.push_back(fileLogs[i] ? std::move(*fileLogs[i])
                                              : ItemActionLog(fileItems[i].path,
                                                              kActionMoveToTrashAdmin, false,
                                                              "Skipped"));
    for (std::size_t i = 0; i < pkgItems.size(); ++i)
        result.pkgLogs.push_back(pkgLogs[i] ? std::move(*pkgLogs[i])
                                            : ItemActionLog(pkgItems[i].path, kActionPkgutilForget,
                                                            false, "Skipped"));
    return result;
}

}  // namespace tarnwick::SafetyRemover
