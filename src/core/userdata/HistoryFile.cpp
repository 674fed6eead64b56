#include "core/userdata/HistoryFile.h"

#include "core/records/RawValue.h"
#include "core/text/JsonText.h"

namespace tarnwick::UserData {
namespace {

constexpr const char* kFormat = "Tarnwick removal history";
constexpr int kVersion = 1;
constexpr std::size_t kMaxDepth = 16;  // the format nests four levels

std::string storedPath(const Host& host, const std::string& path) {
    return host.macPath(path).value_or(path);
}

std::string kindName(RemovalKind kind) {
    return kind == RemovalKind::uninstall ? "uninstall" : "leftovers";
}

Json lineJson(const Host& host, const ItemActionLog& line) {
    Json trashed = nullptr;
    if (line.trashedItem)
        trashed = Json{
            {"trashPath", storedPath(host, line.trashedItem->trashPath)},
            {"type", rawValue(line.trashedItem->type)},
            {"sizeBytes", line.trashedItem->sizeBytes},
            {"bundleID",
             line.trashedItem->bundleID ? Json(*line.trashedItem->bundleID) : Json(nullptr)},
        };
    return Json{
        {"path", storedPath(host, line.path)}, {"action", line.action},
        {"succeeded", line.succeeded},         {"detail", line.detail},
        {"trashedItem", std::move(trashed)},
    };
}

// Reads one member; a missing or mistyped one makes the whole file unreadable.
struct Reader {
    const Host& host;
    std::string problem;

    const Json* member(const Json& object, const char* key, Json::value_t type) {
        const auto found = object.find(key);
        if (found != object.end() && found->type() == type) return &*found;
        // Every number the format holds is whole; either sign will do.
        if (found != object.end() && type == Json::value_t::number_integer &&
            found->is_number_unsigned())
            return &*found;
        if (problem.empty()) problem = std::string("it has no valid \"") + key + "\"";
        return nullptr;
    }
    std::string text(const Json& object, const char* key) {
        const Json* value = member(object, key, Json::value_t::string);
        return value ? value->get<std::string>() : std::string();
    }
    std::int64_t number(const Json& object, const char* key) {
        const Json* value = member(object, key, Json::value_t::number_integer);
        return value && value->is_number_integer() && value->get<std::int64_t>() >= 0
                   ? value->get<std::int64_t>()
                   : 0;
    }
    // A Mac path back on disk; kept as written when it is not absolute, so the
    // put-back checks refuse it by name.
    std::string path(const Json& object, const char* key) {
        std::string stored = text(object, key);
        return stored.starts_with('/') ? host.path(stored) : stored;
    }

    std::optional<TrashedItem> trashed(const Json& line) {
        const auto found = line.find("trashedItem");
        if (found == line.end() || found->is_null()) return std::nullopt;
        if (!found->is_object()) {
            problem = "an action has an invalid \"trashedItem\"";
            return std::nullopt;
        }
        TrashedItem item;
        item.trashPath = path(*found, "trashPath");
        const auto type = fromRawValue<TrashedItemType>(text(*found, "type"));
        if (!type && problem.empty()) problem = "an action's Trash item has an unknown type";
        item.type = type.value_or(TrashedItemType::other);
        const Json* size = member(*found, "sizeBytes", Json::value_t::number_integer);
        item.sizeBytes = size ? size->get<std::int64_t>() : 0;
        const auto bundleID = found->find("bundleID");
        if (bundleID != found->end() && bundleID->is_string())
            item.bundleID = bundleID->get<std::string>();
        return item;
    }
};

}  // namespace

std::string encodeHistoryFile(const Host& host, const HistoryEntry& entry,
                              const RemovalReport& report) {
    Json actions = Json::array();
    for (const auto& line : report.actions) actions.push_back(lineJson(host, line));
    Json lingering = Json::array();
    for (const auto& path : report.lingeringPaths) lingering.push_back(storedPath(host, path));
    return text::jsonText(Json{
        {"format", kFormat},
        {"version", kVersion},
        {"savedAt", entry.savedAt},
        {"kind", kindName(entry.kind)},
        {"subject", entry.subject},
        {"itemCount", report.verifiedAbsentCount},
        {"bytes", report.bytesReclaimed},
        {"lingeringPaths", std::move(lingering)},
        {"actions", std::move(actions)},
    });
}

std::variant<HistoryEntry, FileProblem> decodeHistoryFile(const Host& host, std::string_view text) {
    std::string error;
    const auto json = text::parseJsonTextWithin(text, kMaxDepth, error);
    if (!json) return FileProblem{"it is not JSON (" + error + ")"};
    if (!json->is_object() || json->value("format", Json()) != kFormat)
        return FileProblem{"it is not a Tarnwick history file"};
    if (json->value("version", Json()) != kVersion)
        return FileProblem{"it was written in a format this version does not know"};

    Reader read{host, {}};
    HistoryEntry entry;
    entry.savedAt = read.text(*json, "savedAt");
    const std::string kind = read.text(*json, "kind");
    if (kind != "uninstall" && kind != "leftovers" && read.problem.empty())
        read.problem = "its kind \"" + kind + "\" is unknown";
    entry.kind = kind == "leftovers" ? RemovalKind::leftovers : RemovalKind::uninstall;
    entry.subject = read.text(*json, "subject");
    entry.itemCount =
        static_cast<int>(std::min<std::int64_t>(read.number(*json, "itemCount"), INT32_MAX));
    entry.bytes = read.number(*json, "bytes");
    const Json* actions = read.member(*json, "actions", Json::value_t::array);
    if (actions) {
        for (const Json& line : *actions) {
            if (!line.is_object()) {
                read.problem = "an action is not an object";
                break;
            }
            const Json* succeeded = read.member(line, "succeeded", Json::value_t::boolean);
            entry.actions.emplace_back(read.path(line, "path"), read.text(line, "action"),
                                       succeeded && succeeded->get<bool>(),
                                       read.text(line, "detail"), read.trashed(line));
            if (!read.problem.empty()) break;
        }
    }
    if (!read.problem.empty()) return FileProblem{"it is damaged: " + read.problem};
    return entry;
}

}  // namespace tarnwick::UserData
