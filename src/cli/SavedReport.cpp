/*
 * Turns a removal report saved as JSON back into the action lines that restore needs.
 * readSavedRemovalReport reads the file with a size cap, parses it, and requires an object with an
 * actions array. Each action must carry path, action, succeeded and detail of the right JSON
 * types, and may carry a trashedItem. Every problem goes through malformed, which throws a
 * UsageError naming the file and, for an action, its position counted from 1.
 */
#include "cli/SavedReport.h"

#include <variant>

#include "cli/Command.h"
#include "cli/JsonText.h"
#include "core/records/RawValue.h"
#include "platform/RegularFile.h"

namespace tarnwick::cli {
namespace {

// Far above any real report (a line is a few hundred bytes).
constexpr std::size_t kMaxReportBytes = 256u << 20;

// Declared noreturn because it always throws, so callers can use it as a failure branch without a
// following return.
[[noreturn]] void malformed(const std::string& file, const std::string& what) {
    throw UsageError("restore: " + file +
                     " is not a removal report saved from uninstall --json "
                     "or clean --json: " +
                     what);
}

// Looks up a required key and checks its JSON type exactly, so a missing key and a wrong type give
// the same message. index is zero-based and printed plus one.
const Json& member(const std::string& file, const Json& object, const char* key, Json::value_t type,
                   std::size_t index) {
    const auto found = object.find(key);
    if (found == object.end() || found->type() != type)
        malformed(file, "action " + std::to_string(index + 1) + " has no valid \"" + key + "\"");
    return *found;
}

// Returns nothing when trashedItem is absent or null, so lines for items that never went to the
// Trash stay valid. Any other non-object value is rejected.
std::optional<TrashedItem> trashedItemOf(const std::string& file, const Json& line,
                                         std::size_t index) {
    const auto found = line.find("trashedItem");
    if (found == line.end() || found->is_null()) return std::nullopt;
    if (!found->is_object())
        malformed(file, "action " + std::to_string(index + 1) + " has an invalid \"trashedItem\"");
    const Json& item = *found;
    TrashedItem trashed;
    trashed.trashPath =
        member(file, item, "trashPath", Json::value_t::string, index).get<std::string>();
    const auto type = fromRawValue<TrashedItemType>(
        member(file, item, "type", Json::value_t::string, index).get<std::string>());
    if (!type) malformed(file, "action " + std::to_string(index + 1) + " has an unknown type");
    trashed.type = *type;
    // is_number_integer accepts both signed and unsigned JSON integers, and the value is read as a
    // signed 64-bit byte count.
    const auto size = item.find("sizeBytes");
    if (size == item.end() || !size->is_number_integer())
        malformed(file, "action " + std::to_string(index + 1) + " has no valid \"sizeBytes\"");
    trashed.sizeBytes = size->get<std::int64_t>();
    // bundleID is optional: a string is kept, absence or null leaves the field unset, and any
    // other type is rejected.
    const auto bundleID = item.find("bundleID");
    if (bundleID != item.end() && bundleID->is_string())
        trashed.bundleID = bundleID->get<std::string>();
    else if (bundleID != item.end() && !bundleID->is_null())
        malformed(file, "action " + std::to_string(index + 1) + " has an invalid \"bundleID\"");
    // Owner and mode came later: older reports have none.
    for (auto [key, field] :
         {std::pair{"ownerID", &trashed.ownerID}, std::pair{"groupID", &trashed.groupID},
          std::pair{"mode", &trashed.mode}}) {
        // Each of ownerID, groupID and mode must be an unsigned integer no larger than 0xFFFFFFFF,
        // so the narrowing to uint32 loses nothing. For example 501 is kept, while -1 and
        // 4294967296 are refused.
        const auto value = item.find(key);
        if (value == item.end() || value->is_null()) continue;
        if (!value->is_number_unsigned() || value->get<std::uint64_t>() > 0xFFFFFFFFu)
            malformed(file,
                      "action " + std::to_string(index + 1) + " has an invalid \"" + key + "\"");
        *field = value->get<std::uint32_t>();
    }
    return trashed;
}

}  // namespace

std::vector<ItemActionLog> readSavedRemovalReport(const std::string& file) {
    // The read is capped at kMaxReportBytes, which is 256 MiB, and yields either the contents or a
    // failure kind. Each known failure kind has its own message, and any other kind is reported as
    // not a regular file.
    const auto content = platform::readRegularFile(file, kMaxReportBytes);
    if (const auto* failure = std::get_if<platform::FileReadFailure>(&content)) {
        switch (*failure) {
            case platform::FileReadFailure::missing:
                throw UsageError("restore: no report file at " + file);
            case platform::FileReadFailure::tooLarge:
                throw UsageError("restore: " + file + " is too large to be a removal report");
            case platform::FileReadFailure::unreadable:
                throw UsageError("restore: cannot read " + file);
            default:
                throw UsageError("restore: " + file + " is not a regular file");
        }
    }
    Json report;
    // A parse error becomes the same report-shaped usage error, carrying the parser's own message.
    try {
        report = parseJsonText(std::get<std::string>(content));
    } catch (const Json::exception& error) {
        malformed(file, "not JSON (" + std::string(error.what()) + ")");
    }
    // The top level must be an object whose actions member is an array; any other members are
    // ignored.
    if (!report.is_object() || !report.contains("actions") || !report["actions"].is_array())
        malformed(file, "it has no \"actions\" list");

    std::vector<ItemActionLog> lines;
    const Json& actions = report["actions"];
    // Actions keep their file order. The first bad action throws, so a partly valid report yields
    // no lines at all.
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const Json& line = actions[i];
        if (!line.is_object())
            malformed(file, "action " + std::to_string(i + 1) + " is not an object");
        lines.emplace_back(
            member(file, line, "path", Json::value_t::string, i).get<std::string>(),
            member(file, line, "action", Json::value_t::string, i).get<std::string>(),
            member(file, line, "succeeded", Json::value_t::boolean, i).get<bool>(),
            member(file, line, "detail", Json::value_t::string, i).get<std::string>(),
            trashedItemOf(file, line, i));
    }
    return lines;
}

}  // namespace tarnwick::cli
