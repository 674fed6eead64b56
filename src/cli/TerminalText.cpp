#include "cli/TerminalText.h"

#include <cstdio>

namespace tarnwick::cli {

std::string terminalSafe(std::string_view text, bool keepLineBreaks) {
    std::string safe;
    safe.reserve(text.size());
    char escape[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' && keepLineBreaks) {
            safe += '\n';
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            safe += escape;
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the C1 controls (U+009B starts an escape sequence too).
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(text[++i]));
            safe += escape;
        } else {
            safe += static_cast<char>(byte);
        }
    }
    return safe;
}

}  // namespace tarnwick::cli
