#include "standin/builder/DescriptionText.h"

#include <algorithm>
#include <vector>

#include "platform/JsonNesting.h"
#include "standin/builder/BuildFailure.h"

namespace tarnwick::standin {

namespace {

using nlohmann::json;

struct NestedTooDeep {};

const std::string kTooDeep = "objects and arrays are nested more than " +
                             std::to_string(kMaxDescriptionNesting) + " levels deep";

// The line and column of the byte at `offset` (counted from 0).
DescriptionTextError errorAt(std::string_view text, std::size_t offset, std::string message) {
    const std::string_view before = text.substr(0, std::min(offset, text.size()));
    const auto lineStart = before.rfind('\n');
    return {static_cast<std::size_t>(1 + std::count(before.begin(), before.end(), '\n')),
            before.size() - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1,
            std::move(message)};
}

}  // namespace

std::variant<json, DescriptionTextError> parseDescriptionText(std::string_view text) {
    try {
        // The parser counts the top level as depth 0.
        return json::parse(text, [](int depth, json::parse_event_t event, json&) {
            if ((event == json::parse_event_t::object_start ||
                 event == json::parse_event_t::array_start) &&
                depth >= kMaxDescriptionNesting)
                throw NestedTooDeep{};
            return true;
        });
    } catch (const NestedTooDeep&) {
        return errorAt(
            text,
            platform::excessiveJsonNesting(text, static_cast<std::size_t>(kMaxDescriptionNesting))
                .value_or(text.size()),
            kTooDeep);
    } catch (const json::parse_error& error) {
        // The library puts its own location before the reason; the line and
        // column are reported on their own.
        std::string reason = error.what();
        const auto column = reason.find(", column ");
        const auto start = reason.find(": ", column == std::string::npos ? 0 : column);
        if (start != std::string::npos) reason.erase(0, start + 2);
        // `byte` counts from 1 the byte at which parsing stopped.
        return errorAt(text, error.byte > 0 ? error.byte - 1 : 0, reason);
    }
}

std::optional<std::string> findExcessiveNesting(const json& description) {
    struct Pending {
        const json* value;
        std::string pointer;
        int level;
    };
    std::vector<Pending> pending{{&description, "", 1}};
    while (!pending.empty()) {
        Pending current = std::move(pending.back());
        pending.pop_back();
        if (current.level > kMaxDescriptionNesting) return current.pointer;
        if (current.value->is_object()) {
            for (const auto& [key, member] : current.value->items())
                if (member.is_structured())
                    pending.push_back(
                        {&member, childPointer(current.pointer, key), current.level + 1});
        } else if (current.value->is_array()) {
            for (std::size_t i = 0; i < current.value->size(); ++i)
                if ((*current.value)[i].is_structured())
                    pending.push_back({&(*current.value)[i], childPointer(current.pointer, i),
                                       current.level + 1});
        }
    }
    return std::nullopt;
}

}  // namespace tarnwick::standin
