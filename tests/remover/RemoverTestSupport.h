#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcessTest.h"
#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

namespace tarnwick::testing {

class BuiltMac;

// The unprivileged user that runAsUnprivilegedUser drops to.
inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;

// A vendor's leftovers beside the user's own documents and an older Trash item.
extern const nlohmann::json kVendorMac;

// A selected item of a plan, built by hand: only what removal reads of it.
DiscoveredArtifact artifact(const std::string& path, ArtifactCategory category,
                            std::int64_t size = 4096);

// Hands `path` and everything below it (links themselves, never followed) to
// `uid`:`gid`.
void changeOwnerTree(const std::string& path, uid_t uid, gid_t gid);

// Writes `content` to `path`, creating parent folders.
void writeText(const std::string& path, const std::string& content);
// The bytes of the file at `path` (empty when unreadable).
std::string readText(const std::string& path);

// Moves `path` to the Trash as the unprivileged user, without administrator
// rights; passes when the move succeeds.
ChildOutcome moveToTrashAsUnprivilegedUser(const Host& host, const std::string& path);

// Prepares a Mac for elevation for real: the user's home and everything in it
// belong to the unprivileged user, everything else stays root's, and osascript
// becomes a setuid-root copy of its own, so only the administrator scripts can
// touch root's items.
void prepareForUnprivilegedUser(const BuiltMac& mac);

// Starts counting administrator prompts in the Mac's prompt log.
void startPromptLog(const BuiltMac& mac);
// One line per prompt shown since startPromptLog.
std::vector<std::string> promptLog(const BuiltMac& mac);

}  // namespace tarnwick::testing
