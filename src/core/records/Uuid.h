#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tarnwick {

// A random (version 4) UUID, the identity of records that have no natural key.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid random();
    // Upper-case hexadecimal in the 8-4-4-4-12 form.
    std::string toString() const;
    bool operator==(const Uuid&) const = default;
};

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::Uuid> {
    std::size_t operator()(const tarnwick::Uuid& u) const noexcept;
};
