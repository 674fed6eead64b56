#pragma once

#include <sys/types.h>

#include <string>

namespace tarnwick::testing {

// The unprivileged user that runAsUnprivilegedUser drops to.
inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;

// Hands `path` and everything below it (links themselves, never followed) to
// `uid`:`gid`.
void changeOwnerTree(const std::string& path, uid_t uid, gid_t gid);

// Writes `content` to `path`, creating parent folders.
void writeText(const std::string& path, const std::string& content);

}  // namespace tarnwick::testing
