#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tarnwick::standin {

// A UUID in its standard upper-case text form, derived from `seed`, so that
// the same description always builds the same Mac.
inline std::string stableUuid(std::string_view seed) {
    auto hash = [&](std::uint64_t value) {
        for (unsigned char c : seed) {
            value ^= c;
            value *= 1099511628211ull;
        }
        return value;
    };
    const std::uint64_t high = hash(14695981039346656037ull);
    const std::uint64_t low = hash(high ^ 0x9e3779b97f4a7c15ull);
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xffff),
                  static_cast<unsigned>((high & 0x0fff) | 0x4000),
                  static_cast<unsigned>(((low >> 48) & 0x3fff) | 0x8000),
                  static_cast<unsigned long long>(low & 0xffffffffffffull));
    return text;
}

}  // namespace tarnwick::standin
