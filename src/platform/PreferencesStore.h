#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/EffectPermit.h"

// Another application's preferences domain of the user whose home folder is
// given: the property list "Library/Preferences/{domain}.plist" below that
// home, except on a Mac for the logged-in user's own home, whose domains go
// through the system's preferences API (its daemon owns them and may hold newer
// values than the file). In the file form every folder on the way, the home's
// own path included, is opened without following a link, and so is the file: a
// link anywhere reads as nothing and refuses a write, so the store never
// reaches a file outside the home. Values cross this interface as serialised
// property lists, so that every parse goes through the library's one bounded
// reader.
namespace tarnwick::platform {

// Domains larger than this are refused when read or rewritten.
inline constexpr std::size_t kMaxPreferencesFileBytes = 16 * 1024 * 1024;

// Empty for a domain that could name a file outside the preferences folder.
std::string preferencesDomainPath(const std::string& home, std::string_view domain);

// The domain's file as it is; nothing when it is missing, not a regular file,
// larger than the cap or unreadable.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> readPreferencesDomain(
    const std::string& home, std::string_view domain);

// Sets `key` to `value` (a property list, XML or binary) or, without a value,
// removes it. The domain is written whole as a binary property list under a
// temporary name in the same folder and renamed over the old file, keeping its
// permission mode, so a reader sees either the old or the new domain. A missing
// domain is created. Empty on success, else why it failed.
[[nodiscard]] std::string writePreferenceValue(
    const EffectPermit& permit, const std::string& home, std::string_view domain,
    const std::string& key, const std::optional<std::vector<std::uint8_t>>& value);

// The file form of the two above, whichever system runs.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> readPreferencesDomainFile(
    const std::string& home, std::string_view domain);
[[nodiscard]] std::string writePreferenceValueFile(
    const EffectPermit& permit, const std::string& home, std::string_view domain,
    const std::string& key, const std::optional<std::vector<std::uint8_t>>& value);

}  // namespace tarnwick::platform
