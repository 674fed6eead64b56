#include "platform/Formatters.h"

#include <array>
#include <ctime>

namespace tarnwick::platform {
namespace {

struct ByteUnit {
    std::uint64_t size;
    int fractionDigits;
    const char* name;
};

// File style: decimal units; the larger the unit the more fraction digits.
constexpr std::array<ByteUnit, 3> kUnits{{
    {1'000, 0, "KB"},
    {1'000'000, 1, "MB"},
    {1'000'000'000, 2, "GB"},
}};

std::string groupThousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return digits;
}

std::string formatMagnitude(std::uint64_t bytes) {
    if (bytes == 0) return "Zero KB";
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";

    for (std::size_t u = 0; u < kUnits.size(); ++u) {
        const ByteUnit& unit = kUnits[u];
        std::uint64_t scale = 1;
        for (int d = 0; d < unit.fractionDigits; ++d) scale *= 10;
        // Rounded to the unit's precision, half away from zero; 128 bits keep
        // the product exact for every 64-bit count.
        const auto scaled = static_cast<std::uint64_t>(
            (static_cast<unsigned __int128>(bytes) * scale + unit.size / 2) / unit.size);
        const bool last = u + 1 == kUnits.size();
        if (!last && scaled >= 1000 * scale) continue;  // reads better in the next unit

        std::string text = groupThousands(scaled / scale);
        if (unit.fractionDigits > 0) {
            std::string fraction = std::to_string(scaled % scale);
            fraction.insert(0, static_cast<std::size_t>(unit.fractionDigits) - fraction.size(),
                            '0');
            while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
            if (!fraction.empty()) {
                text += '.';
                text += fraction;
            }
        }
        return text + " " + unit.name;
    }
    return {};  // unreachable: the last unit always answers
}

void appendPadded(std::string& out, int value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

}  // namespace

std::string formatByteCount(std::int64_t bytes) {
    if (bytes >= 0) return formatMagnitude(static_cast<std::uint64_t>(bytes));
    // Negated in unsigned arithmetic so that the smallest count has a magnitude too.
    std::string text = "-";
    text += formatMagnitude(0 - static_cast<std::uint64_t>(bytes));
    return text;
}

std::string formatLocalTime(std::chrono::system_clock::time_point when, std::string_view pattern) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (!::localtime_r(&seconds, &local)) return std::string(pattern);

    struct Field {
        std::string_view token;
        int value;
        int width;
    };
    const std::array<Field, 6> fields{{
        {"yyyy", local.tm_year + 1900, 4},
        {"MM", local.tm_mon + 1, 2},
        {"dd", local.tm_mday, 2},
        {"HH", local.tm_hour, 2},
        {"mm", local.tm_min, 2},
        {"ss", local.tm_sec, 2},
    }};

    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        bool matched = false;
        for (const Field& field : fields) {
            if (pattern.substr(i, field.token.size()) == field.token) {
                appendPadded(out, field.value, field.width);
                i += field.token.size();
                matched = true;
                break;
            }
        }
        if (!matched) out += pattern[i++];
    }
    return out;
}

}  // namespace tarnwick::platform
