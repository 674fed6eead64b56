/*
 * Escapes control bytes and malformed UTF-8 before text reaches a terminal, and cuts long text
 * down to its first lines followed by a count of the rest.
 */
#include "cli/TerminalText.h"

#include <cstdint>
#include <cstdio>

#include "core/text/Utf8.h"

namespace tarnwick::cli {

std::string terminalSafe(std::string_view text, bool keepLineBreaks) {
    std::string safe;
    safe.reserve(text.size());
    char escape[8];
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // utf8SequenceLength gives 0 for a byte that starts no well-formed sequence. Such a byte,
        // like any C0 control or DEL, is escaped on its own and the scan moves on one byte, so a
        // broken sequence cannot swallow the bytes after it.
        const std::size_t length = text::utf8SequenceLength(text, i);
        if (byte == '\n' && keepLineBreaks) {
            safe += '\n';
        } else if (length == 0 || byte < 0x20 || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            safe += escape;
            ++i;
            continue;
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the C1 controls (U+009B starts an escape sequence too).
            std::snprintf(escape, sizeof escape, "\\u%04X",
                          static_cast<unsigned char>(text[i + 1]));
            safe += escape;
        } else {
            safe.append(text.substr(i, length));
        }
        i += length;
    }
    return safe;
}

std::string oneLine(std::string_view value) {
    return terminalSafe(value, false);
}

// Finds the end of line maxLines; if the text runs out first, or nothing follows that line feed,
// the text is returned whole. Example: "a\nb\nc" with maxLines 1 gives "a\n" followed by "... and
// 2 more lines".
std::string firstLines(std::string_view text, std::size_t maxLines) {
    std::size_t end = 0;
    for (std::size_t lines = 0; lines < maxLines; ++lines) {
        const std::size_t feed = text.find('\n', end);
        if (feed == std::string_view::npos) return std::string(text);
        end = feed + 1;
    }
    if (end >= text.size()) return std::string(text);
    std::size_t more = 0;
    // Counts the lines left out, including a last line without a line feed.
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
