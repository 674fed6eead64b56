/*
 * Combines several values into one hash by folding each into a running seed in argument order;
 * optionals, vectors and maps are walked member by member, and the record hashes build on hashAll.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// Folds the hash of each value into `seed`, in order (boost's mixing step).
template <typename T>
void hashInto(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
void hashInto(std::size_t& seed, const std::optional<T>& value) {
    hashInto(seed, value.has_value());
    if (value) hashInto(seed, *value);
}

template <typename T>
void hashInto(std::size_t& seed, const std::vector<T>& values) {
    // The length goes in first, so hashAll({1},{2}) and hashAll({1,2},{}) fold to different seeds.
    hashInto(seed, values.size());
    for (const auto& v : values) hashInto(seed, v);
}

template <typename K, typename V>
void hashInto(std::size_t& seed, const std::map<K, V>& values) {
    hashInto(seed, values.size());
    for (const auto& [k, v] : values) {
        hashInto(seed, k);
        hashInto(seed, v);
    }
}

template <typename... T>
std::size_t hashAll(const T&... values) {
    std::size_t seed = 0;
    (hashInto(seed, values), ...);
    return seed;
}

}  // namespace tarnwick
