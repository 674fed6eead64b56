#include "standin/builder/DescriptionReader.h"

#include <algorithm>

#include "standin/builder/BuildFailure.h"

namespace tarnwick::standin {

std::string childPointer(const std::string& pointer, std::string_view key) {
    std::string result = pointer + "/";
    for (char c : key) {
        if (c == '~')
            result += "~0";
        else if (c == '/')
            result += "~1";
        else
            result += c;
    }
    return result;
}

std::string childPointer(const std::string& pointer, std::size_t index) {
    return pointer + "/" + std::to_string(index);
}

std::string describeJsonType(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::object:
            return "an object";
        case nlohmann::json::value_t::array:
            return "an array";
        case nlohmann::json::value_t::string:
            return "a string";
        case nlohmann::json::value_t::boolean:
            return "a boolean";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return "an integer";
        case nlohmann::json::value_t::number_float:
            return "a real number";
        default:
            return "an unsupported value";
    }
}

ObjectReader::ObjectReader(const nlohmann::json& value, std::string pointer,
                           std::initializer_list<std::string_view> known)
    : object_(value), pointer_(std::move(pointer)) {
    if (!value.is_object()) fail(pointer_, "must be an object, not " + describeJsonType(value));
    for (const auto& [key, member] : value.items()) {
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            std::string expected;
            for (auto name : known) expected += (expected.empty() ? "" : ", ") + std::string(name);
            fail(at(key), "unknown key \"" + key + "\" (expected one of: " + expected + ")");
        }
    }
}

std::string ObjectReader::at(std::string_view key) const {
    return childPointer(pointer_, key);
}

const nlohmann::json* ObjectReader::find(std::string_view key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

std::optional<std::string> ObjectReader::string(std::string_view key) const {
    const auto* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) fail(at(key), "must be a string, not " + describeJsonType(*value));
    return value->get<std::string>();
}

std::string ObjectReader::requiredString(std::string_view key) const {
    if (!find(key)) fail(pointer_, "lacks the required key \"" + std::string(key) + "\"");
    return *string(key);
}

std::optional<bool> ObjectReader::boolean(std::string_view key) const {
    const auto* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_boolean())
        fail(at(key), "must be true or false, not " + describeJsonType(*value));
    return value->get<bool>();
}

std::optional<std::int64_t> ObjectReader::integer(std::string_view key) const {
    const auto* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_number_integer())
        fail(at(key), "must be an integer, not " + describeJsonType(*value));
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX)
        fail(at(key), "is too large");
    return value->get<std::int64_t>();
}

std::optional<std::string> ObjectReader::choice(
    std::string_view key, std::initializer_list<std::string_view> choices) const {
    auto value = string(key);
    if (!value) return std::nullopt;
    if (std::find(choices.begin(), choices.end(), *value) == choices.end()) {
        std::string expected;
        for (auto name : choices)
            expected += (expected.empty() ? "\"" : ", \"") + std::string(name) + "\"";
        fail(at(key), "must be one of " + expected + ", not \"" + *value + "\"");
    }
    return value;
}

std::vector<const nlohmann::json*> ObjectReader::array(std::string_view key) const {
    std::vector<const nlohmann::json*> items;
    const auto* value = find(key);
    if (!value) return items;
    if (!value->is_array()) fail(at(key), "must be an array, not " + describeJsonType(*value));
    for (const auto& item : *value) items.push_back(&item);
    return items;
}

std::optional<unsigned> ObjectReader::mode(std::string_view key) const {
    auto text = string(key);
    if (!text) return std::nullopt;
    if (text->empty() || text->size() > 5 ||
        !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '7'; }))
        fail(at(key), "must be an octal permission mode such as \"0755\", not \"" + *text + "\"");
    const unsigned mode = static_cast<unsigned>(std::stoul(*text, nullptr, 8));
    if (mode > 07777) fail(at(key), "is not a permission mode: \"" + *text + "\"");
    return mode;
}

}  // namespace tarnwick::standin
