#include "standin/builder/PlistValue.h"

#include <ctime>

#include "standin/builder/BuildFailure.h"
#include "standin/builder/DescriptionReader.h"

namespace tarnwick::standin {

namespace {

// Seconds between the Unix epoch and the property-list epoch (2001-01-01 UTC).
constexpr std::int64_t kPlistEpochOffset = 978307200;

bool parseUtcDate(const std::string& text, std::int64_t& unixSeconds) {
    std::tm parts{};
    char trailing = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &trailing,
                    &consumed) != 7 ||
        trailing != 'Z' || static_cast<std::size_t>(consumed) != text.size())
        return false;
    if (parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31 ||
        parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 60)
        return false;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    unixSeconds = static_cast<std::int64_t>(timegm(&parts));
    return true;
}

}  // namespace

bool decodeBase64(const std::string& text, std::string& bytes) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string body = text;
    while (!body.empty() && body.back() == '=') body.pop_back();
    if (text.size() - body.size() > 2 || body.size() % 4 == 1) return false;
    bytes.clear();
    unsigned buffer = 0;
    int bits = 0;
    for (char c : body) {
        const int v = value(c);
        if (v < 0) return false;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return true;
}

PlistHandle plistFromJson(const nlohmann::json& value, const std::string& pointer) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::string:
            return PlistHandle(plist_new_string(value.get_ref<const std::string&>().c_str()));
        case Type::boolean:
            return PlistHandle(plist_new_bool(value.get<bool>() ? 1 : 0));
        case Type::number_integer:
            return PlistHandle(
                plist_new_uint(static_cast<std::uint64_t>(value.get<std::int64_t>())));
        case Type::number_unsigned: {
            if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
                fail(pointer, "is an integer too large for a property list");
            return PlistHandle(plist_new_uint(value.get<std::uint64_t>()));
        }
        case Type::number_float:
            return PlistHandle(plist_new_real(value.get<double>()));
        case Type::array: {
            PlistHandle array(plist_new_array());
            for (std::size_t i = 0; i < value.size(); ++i)
                plist_array_append_item(
                    array.get(), plistFromJson(value[i], childPointer(pointer, i)).release());
            return array;
        }
        case Type::object:
            break;
        default:
            fail(pointer,
                 "is " + describeJsonType(value) + ", which no property-list value can hold");
    }

    if (value.size() == 1 && value.begin().key().starts_with("$")) {
        const std::string& tag = value.begin().key();
        const nlohmann::json& tagged = value.begin().value();
        const std::string at = childPointer(pointer, tag);
        if (tag == "$dict") {
            if (!tagged.is_object()) fail(at, "must be an object holding the dictionary");
        } else if (tag == "$data" || tag == "$date") {
            if (!tagged.is_string()) fail(at, "must be a string, not " + describeJsonType(tagged));
            const std::string& text = tagged.get_ref<const std::string&>();
            if (tag == "$data") {
                std::string bytes;
                if (!decodeBase64(text, bytes)) fail(at, "is not valid base64: \"" + text + "\"");
                return PlistHandle(plist_new_data(bytes.data(), bytes.size()));
            }
            std::int64_t unixSeconds = 0;
            if (!parseUtcDate(text, unixSeconds))
                fail(at,
                     "must be a UTC date such as \"2024-03-01T09:30:00Z\", not \"" + text + "\"");
            const std::int64_t seconds = unixSeconds - kPlistEpochOffset;
            if (seconds < INT32_MIN || seconds > INT32_MAX)
                fail(at, "is a date out of range: \"" + text + "\"");
            return PlistHandle(plist_new_date(static_cast<std::int32_t>(seconds), 0));
        } else {
            fail(at, "is an unknown value tag \"" + tag + "\" (known: $data, $date, $dict)");
        }
    }

    const nlohmann::json& members =
        value.size() == 1 && value.begin().key() == "$dict" ? value.begin().value() : value;
    const std::string membersPointer =
        &members == &value ? pointer : childPointer(pointer, "$dict");
    PlistHandle dict(plist_new_dict());
    for (const auto& [key, member] : members.items())
        plist_dict_set_item(dict.get(), key.c_str(),
                            plistFromJson(member, childPointer(membersPointer, key)).release());
    return dict;
}

PlistFormat plistFormatFrom(const nlohmann::json* value, const std::string& pointer) {
    if (!value) return PlistFormat::xml;
    if (value->is_string()) {
        if (*value == "xml") return PlistFormat::xml;
        if (*value == "binary") return PlistFormat::binary;
    }
    fail(pointer, "must be \"xml\" or \"binary\", not " + value->dump());
}

}  // namespace tarnwick::standin
