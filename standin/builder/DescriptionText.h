#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarnwick::standin {

// Objects and arrays nested deeper than this are refused: no real Mac needs
// them, and the builder walks descriptions recursively.
inline constexpr int kMaxDescriptionNesting = 256;

// Where in the text of a description a problem lies (both counted from 1) and what it is.
struct DescriptionTextError {
    std::size_t line = 0;
    std::size_t column = 0;
    std::string message;
};

// Parses the JSON text of a description, refusing syntax errors and nesting
// deeper than kMaxDescriptionNesting at their line and column.
std::variant<nlohmann::json, DescriptionTextError> parseDescriptionText(std::string_view text);

// The JSON pointer of the first object or array nested deeper than
// kMaxDescriptionNesting, or nothing. Iterative, so any depth is safe to check.
std::optional<std::string> findExcessiveNesting(const nlohmann::json& description);

}  // namespace tarnwick::standin
