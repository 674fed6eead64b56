#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tarnwick {

// String-backed enumerations: each specialises EnumCases with its cases in
// declaration order, paired with their raw values.
template <typename E>
struct EnumCases;

template <typename E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [c, raw] : EnumCases<E>::table)
        if (c == value) return raw;
    return {};
}

// The case whose raw value is exactly `raw`; nothing for any other string.
template <typename E>
constexpr std::optional<E> fromRawValue(std::string_view raw) {
    for (const auto& [c, r] : EnumCases<E>::table)
        if (r == raw) return c;
    return std::nullopt;
}

template <typename E>
constexpr auto allCases() {
    constexpr auto& table = EnumCases<E>::table;
    std::array<E, table.size()> cases{};
    for (std::size_t i = 0; i < table.size(); ++i) cases[i] = table[i].first;
    return cases;
}

}  // namespace tarnwick
