#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/userdata/History.h"
#include "core/userdata/UserFolder.h"

// The text of one history file. Paths are stored as the Mac's own paths, so a
// simulated Mac keeps its history when it is moved.
namespace tarnwick::UserData {

std::string encodeHistoryFile(const Host& host, const HistoryEntry& entry,
                              const RemovalReport& report);

// The entry that the text describes, `id` left empty; or what is wrong with it.
std::variant<HistoryEntry, FileProblem> decodeHistoryFile(const Host& host, std::string_view text);

}  // namespace tarnwick::UserData
