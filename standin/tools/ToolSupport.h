#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Host.h"
#include "standin/common/PlistSupport.h"

// What the stand-in tools that keep state in the simulated Mac share.
namespace tarnwick::standin {

// The bytes of a state file at the Mac path `macPath`: nothing when it is
// missing, not a regular file (a link is not followed) or larger than `limit`.
std::optional<std::string> readStateFile(const Host& host, std::string_view macPath,
                                         std::size_t limit = 16 << 20);
// A state file parsed as a property list whose top level is a dictionary;
// null when the file is missing or is no such property list.
PlistHandle readStateDictionary(const Host& host, std::string_view macPath);
// Writes a state file in place of the old one (temporary name, then rename).
bool writeStateFile(const Host& host, std::string_view macPath, std::string_view bytes);

// The dictionaries of the array member `key` of `dictionary` (others skipped).
std::vector<plist_t> dictionaryItems(plist_t dictionary, const char* key);
// Members of a dictionary; absent when missing or of another type.
std::optional<std::string> stringMember(plist_t dictionary, const char* key);
std::optional<std::int64_t> integerMember(plist_t dictionary, const char* key);
std::optional<bool> booleanMember(plist_t dictionary, const char* key);
// A date member as seconds since 1970.
std::optional<std::int64_t> dateMember(plist_t dictionary, const char* key);
std::vector<std::string> stringArrayMember(plist_t dictionary, const char* key);

// `text` safe to print as (part of) one line: control characters are shown
// as octal escapes ("\012"), so state or arguments cannot forge more lines.
std::string oneLine(std::string_view text);

// The Mac path that a path argument names: an on-disk path inside the
// simulated Mac loses its root ("/tmp/mac/Applications/A.app" →
// "/Applications/A.app"); any other absolute path is taken as a Mac path.
// Relative paths are taken from the working folder; "." and ".." are resolved.
std::string macPathOfArgument(const Host& host, std::string_view argument);

// Whether the tool runs with the rights of root, as some tools require.
bool runsAsRoot();

// "2024-03-01 09:30:00 +0000" for seconds since 1970.
std::string utcTimestamp(std::int64_t unixSeconds);

}  // namespace tarnwick::standin
