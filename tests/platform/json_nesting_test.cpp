#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/JsonNesting.h"

namespace tarnwick::platform {
namespace {

std::string nested(std::size_t levels, const std::string& inside = "") {
    return std::string(levels, '[') + inside + std::string(levels, ']');
}

TEST(JsonNesting, FindsTheFirstContainerBeyondTheLimit) {
    struct Case {
        std::string text;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {R"({"a": [1, {"b": []}], "c": {}})", std::nullopt},
        {nested(kMaxJsonNesting), std::nullopt},
        {nested(kMaxJsonNesting + 1), kMaxJsonNesting},
        {R"({"k": )" + nested(100'000) + "}", 6 + kMaxJsonNesting - 1},
        // Brackets inside strings, escaped quotes among them, are text.
        {R"(["[[[[", "\"[[[[", "\\"])" + nested(kMaxJsonNesting - 1), std::nullopt},
        {"[\"" + std::string(1000, '[') + "\"]", std::nullopt},
        // Closing brackets before any opening one cannot hide a deep part.
        {std::string(1000, ']') + nested(kMaxJsonNesting + 1), 1000 + kMaxJsonNesting},
    };
    for (const auto& c : cases)
        EXPECT_EQ(excessiveJsonNesting(c.text), c.expected) << c.text.substr(0, 80);
    EXPECT_EQ(excessiveJsonNesting(nested(3), 2), std::size_t{2});
}

}  // namespace
}  // namespace tarnwick::platform
