/*
 * Generates random version-4 UUIDs from a per-thread engine, formats them as 36-character
 * uppercase hex text, and hashes their bytes.
 */
#include "core/records/Uuid.h"

#include <random>
#include <string_view>

namespace tarnwick {

Uuid Uuid::random() {
    // One generator per thread, seeded from the system's entropy source.
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    Uuid u;
    // Each 64-bit draw fills eight bytes, lowest byte first, so the byte count must be a multiple
    // of eight.
    for (std::size_t i = 0; i < u.bytes.size(); i += 8) {
        std::uint64_t word = engine();
        for (std::size_t j = 0; j < 8; ++j)
            u.bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);  // version 4
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return u;
}

std::string Uuid::toString() const {
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace tarnwick

std::size_t std::hash<tarnwick::Uuid>::operator()(const tarnwick::Uuid& u) const noexcept {
    std::size_t h = 0;
    // A polynomial fold over the bytes in order, so equal UUIDs always hash alike.
    for (auto b : u.bytes) h = h * 131 + b;
    return h;
}
