#include "cli/TerminalText.h"

#include <cstdint>
#include <cstdio>

namespace tarnwick::cli {
namespace {

// The length of the well-formed UTF-8 sequence at `at` (shortest form, no
// surrogates, nothing above U+10FFFF), or 0 when the bytes there are not one.
std::size_t sequenceLengthAt(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(text[index]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return 1;
    std::uint8_t low = 0x80, high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

std::string terminalSafe(std::string_view text, bool keepLineBreaks) {
    std::string safe;
    safe.reserve(text.size());
    char escape[8];
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = sequenceLengthAt(text, i);
        if (byte == '\n' && keepLineBreaks) {
            safe += '\n';
        } else if (length == 0 || byte < 0x20 || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            safe += escape;
            ++i;
            continue;
        } else if (length == 2 && byte == 0xC2 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the C1 controls (U+009B starts an escape sequence too).
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
            safe += escape;
        } else {
            safe.append(text.substr(i, length));
        }
        i += length;
    }
    return safe;
}

std::string firstLines(std::string_view text, std::size_t maxLines) {
    std::size_t end = 0;
    for (std::size_t lines = 0; lines < maxLines; ++lines) {
        const std::size_t feed = text.find('\n', end);
        if (feed == std::string_view::npos) return std::string(text);
        end = feed + 1;
    }
    if (end >= text.size()) return std::string(text);
    std::size_t more = 0;
    for (std::size_t at = end; at < text.size();) {
        const std::size_t feed = text.find('\n', at);
        ++more;
        if (feed == std::string_view::npos) break;
        at = feed + 1;
    }
    std::string shown(text.substr(0, end));
    shown += "... and " + std::to_string(more) + (more == 1 ? " more line" : " more lines");
    return shown;
}

}  // namespace tarnwick::cli
