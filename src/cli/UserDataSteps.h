#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/Command.h"
#include "core/records/UninstallRecords.h"
#include "core/userdata/History.h"
#include "core/userdata/KeptPlaces.h"
#include "platform/Host.h"

// What the commands do with Tarnwick's own folder: the keep list before they
// plan or scan, the history after they remove.
namespace tarnwick::cli {

// The keep list for a command that removes. Throws std::runtime_error when the
// list exists but cannot be read: removing without it could touch what the
// user asked to keep.
UserData::KeepList keepListForRemoval(const Host& host, std::string_view command);

// The keep list for a command that only reads; a list that cannot be read is
// a warning on `err` and counts as empty.
UserData::KeepList keepListForReading(const Host& host, std::ostream& err);

// One line on `err` when kept items were left out.
void noteKeptItems(const UserData::DroppedItems& dropped, std::ostream& err);

// Throws UsageError naming the keep-list entry when `what` is kept.
void refuseKept(std::string_view command, const std::string& what,
                const std::optional<std::string>& keeper);

// The removal that `restore` puts back: a report file, a history entry by its
// id, or with --last the newest readable entry. Throws UsageError for anything
// that cannot be read.
std::vector<ItemActionLog> removalToPutBack(CommandContext& context, const ParsedArguments& parsed);

// Throws UsageError when the plan item at `path` (or the path itself, when
// no item lies there) is kept; `given` is the argument as typed.
void refuseKeptArtifact(const Host& host, const UserData::KeepList& list, const UninstallPlan& plan,
                        const std::string& given, const std::string& path);

// Saves a real removal's report in the history and says so on `out`; a report
// that cannot be saved is a warning, never a failure of the removal.
void recordInHistory(const Host& host, UserData::RemovalKind kind, const std::string& subject,
                     const RemovalReport& report, std::ostream& out);

}  // namespace tarnwick::cli
