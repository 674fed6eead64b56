#include "standin/builder/StateFiles.h"

#include <algorithm>

#include "core/text/TextUtilities.h"
#include "standin/builder/BuildFailure.h"
#include "standin/builder/PlistValue.h"

namespace tarnwick::standin {

namespace {

constexpr std::int64_t kPlistEpochOffset = 978307200;

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

std::string macPathText(std::string_view path, const std::string& pointer, const MacPaths& paths) {
    std::string expanded;
    if (path == "~" || path.starts_with("~/"))
        expanded = "/" + paths.home + std::string(path.substr(1));
    else if (path.starts_with("/"))
        expanded = std::string(path);
    else
        fail(pointer,
             "the path \"" + std::string(path) +
                 "\" must be a Mac path, absolute (\"/…\") or in the home folder (\"~/…\")");
    const auto parts = text::pathComponents(expanded);
    if (std::find(parts.begin(), parts.end(), "..") != parts.end())
        fail(pointer, "the path \"" + std::string(path) + "\" contains \"..\"");
    if (expanded.find('\n') != std::string::npos || expanded.find('\0') != std::string::npos)
        fail(pointer, "the path \"" + std::string(path) + "\" contains a line feed or NUL");
    std::string result;
    for (const auto& part : parts) result += "/" + part;
    return result.empty() ? "/" : result;
}

std::string nonEmptyString(const ObjectReader& reader, std::string_view key) {
    std::string value = reader.requiredString(key);
    if (value.empty()) fail(reader.at(key), "must not be empty");
    return value;
}

std::optional<std::string> lineString(const ObjectReader& reader, std::string_view key) {
    auto value = reader.string(key);
    if (value && hasControlCharacter(*value))
        fail(reader.at(key), "must be one line without control characters");
    return value;
}

std::string requiredLineString(const ObjectReader& reader, std::string_view key) {
    if (!reader.has(key))
        fail(reader.pointer(), "lacks the required key \"" + std::string(key) + "\"");
    std::string value = *lineString(reader, key);
    if (value.empty()) fail(reader.at(key), "must not be empty");
    return value;
}

std::optional<std::int64_t> utcDate(const ObjectReader& reader, std::string_view key) {
    const auto* value = reader.find(key);
    if (!value) return std::nullopt;
    // The property-list value reader knows the date text; reuse it, reporting at the member.
    PlistHandle node;
    try {
        node = plistFromJson(nlohmann::json{{"$date", *value}}, reader.at(key));
    } catch (const BuildFailure& failure) {
        fail(reader.at(key), failure.what());
    }
    int32_t seconds = 0;
    int32_t micros = 0;
    plist_get_date_val(node.get(), &seconds, &micros);
    return static_cast<std::int64_t>(seconds) + kPlistEpochOffset;
}

void writePlistFile(BuildContext& context, std::string_view macPath, plist_t root,
                    PlistFormat format, const std::string& pointer) {
    PlistHandle owned(root);
    const std::string bytes = serializePlist(owned.get(), format);
    atLocation(pointer, [&] { context.tree.writeFile(std::string(macPath.substr(1)), bytes); });
}

plist_t plistStringArray(const std::vector<std::string>& items) {
    plist_t array = plist_new_array();
    for (const auto& item : items) plist_array_append_item(array, newPlistString(item));
    return array;
}

plist_t plistDate(std::int64_t unixSeconds) {
    return plist_new_date(static_cast<int32_t>(unixSeconds - kPlistEpochOffset), 0);
}

}  // namespace tarnwick::standin
