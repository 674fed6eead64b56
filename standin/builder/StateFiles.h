#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "standin/builder/BuildContext.h"
#include "standin/builder/DescriptionReader.h"
#include "standin/common/PlistSupport.h"

namespace tarnwick::standin {

// A path written into one of the Mac's own files (a launch job's Program, a
// receipt's file list, a background item's URL): the Mac's own absolute path,
// never an on-disk one, so the Mac stays relocatable. "~/…" names the home
// folder ("/Users/alex/…"); the path must be absolute and free of "..".
std::string macPathText(std::string_view path, const std::string& pointer, const MacPaths& paths);

// A required string member that must not be empty.
std::string nonEmptyString(const ObjectReader& reader, std::string_view key);

// A string member free of control characters (names and identifiers that the
// tools print on one line); fails at the member otherwise.
std::optional<std::string> lineString(const ObjectReader& reader, std::string_view key);
std::string requiredLineString(const ObjectReader& reader, std::string_view key);

// A date member written as "2024-03-01T09:30:00Z"; seconds since 1970.
std::optional<std::int64_t> utcDate(const ObjectReader& reader, std::string_view key);

// Writes a property list to the Mac path `macPath`, reporting failures at `pointer`.
void writePlistFile(BuildContext& context, std::string_view macPath, plist_t root,
                    PlistFormat format, const std::string& pointer);

// libplist node builders.
inline plist_t newPlistString(const std::string& text) {
    return plist_new_string(text.c_str());
}
plist_t plistStringArray(const std::vector<std::string>& items);
// A date node for seconds since 1970.
plist_t plistDate(std::int64_t unixSeconds);

}  // namespace tarnwick::standin
