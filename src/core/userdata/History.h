#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

// The removal history: every real uninstall and leftover removal leaves its
// report in "~/Library/Application Support/Tarnwick/History", one file each,
// kept until the user forgets it, so what went to the Trash can be put back
// later from the command line or the window.
namespace tarnwick::UserData {

enum class RemovalKind { uninstall, leftovers };

// One file of the history folder. An entry whose `problem` is set could not be
// read (damaged, foreign, a link, too large); only its `id` is meaningful then.
struct HistoryEntry {
    std::string id;       // the file name without ".json"; what `forget` and `restore` take
    std::string savedAt;  // ISO 8601, UTC
    RemovalKind kind = RemovalKind::uninstall;
    std::string subject;                 // the application's name, or the leftover groups'
    int itemCount = 0;                   // items verified gone by the removal
    std::int64_t bytes = 0;              // what the removal reclaimed
    std::vector<ItemActionLog> actions;  // the removal's lines, paths on disk
    std::optional<std::string> problem;
};

struct HistoryListing {
    std::vector<HistoryEntry> entries;  // newest first; unreadable ones where their name sorts
    std::optional<std::string> error;   // the folder itself could not be read
};

// Saves the report of a removal that was carried out (never a dry run).
// Written atomically under a new name made of the time and the subject.
// Returns the new entry's id (empty when the removal changed nothing, which
// is not worth remembering), or the reason it could not be saved.
struct SaveFailure {
    std::string reason;
};
std::variant<std::string, SaveFailure> saveToHistory(
    const Host& host, RemovalKind kind, const std::string& subject, const RemovalReport& report,
    std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// Whether any line of the report did something (beyond a check that failed or passed).
bool changedAnything(const RemovalReport& report);

// Every entry; no history yet is an empty listing.
HistoryListing readHistory(const Host& host);

// One entry by its id; an entry with `problem` set when it cannot be read.
HistoryEntry readHistoryEntry(const Host& host, const std::string& id);

// Removes one entry (only the history file; nothing in the Trash). Empty on
// success, else the reason.
std::string forgetHistoryEntry(const Host& host, const std::string& id);

// How many items of the removal could go back now: moved to the Trash, still
// there and unchanged, their original places free (SafetyRemover::putBackRefusal).
int puttableBackCount(const Host& host, const std::vector<ItemActionLog>& actions);

// The subject of a leftover removal: the name of its one group, or the first
// one's and how many more.
std::string leftoverSubject(const std::vector<std::string>& groupNames);

}  // namespace tarnwick::UserData
