#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::standin {

// Reads one JSON object of the description: rejects members it does not know
// and values of the wrong type, naming where they are.
class ObjectReader {
  public:
    ObjectReader(const nlohmann::json& value, std::string pointer,
                 std::initializer_list<std::string_view> known);

    const std::string& pointer() const { return pointer_; }
    std::string at(std::string_view key) const;
    bool has(std::string_view key) const { return object_.contains(key); }
    const nlohmann::json* find(std::string_view key) const;

    std::optional<std::string> string(std::string_view key) const;
    std::string requiredString(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    // One of `choices`, or nothing when absent.
    std::optional<std::string> choice(std::string_view key,
                                      std::initializer_list<std::string_view> choices) const;
    // The elements of an array member (empty when absent).
    std::vector<const nlohmann::json*> array(std::string_view key) const;
    // A permission mode written as an octal string ("0755").
    std::optional<unsigned> mode(std::string_view key) const;

  private:
    const nlohmann::json& object_;
    std::string pointer_;
};

// A JSON type's name for messages ("a string", "an object").
std::string describeJsonType(const nlohmann::json& value);

}  // namespace tarnwick::standin
