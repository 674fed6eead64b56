/*
 * Fits UTF-8 text into terminal columns by adding up each character's display width, so every cut
 * falls at an offset that characterStarts found rather than inside a character. fittingPrefix and
 * fittingSuffix measure from either end and return byte offsets. The elision functions join such
 * pieces around "…", which always counts as one column. wrappedLines uses fittingPrefix to bound
 * each row, then backs off to a space or a slash.
 */
#include "cli/TextFit.h"

#include <algorithm>
#include <vector>

#include "core/text/UnicodeText.h"
#include "core/text/Utf8.h"

namespace tarnwick::cli {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

// Where each character starts, and the text's end; a malformed byte is a character.
std::vector<std::size_t> characterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size();) {
        starts.push_back(at);
        // Taking at least one byte keeps the loop moving even when the reported length is 0. The
        // text's end, pushed after the loop, lets starts[i+1]-starts[i] give every character's
        // byte length, the last one included.
        at += std::max<std::size_t>(text::utf8SequenceLength(text, at), 1);
    }
    starts.push_back(text.size());
    return starts;
}

// Bytes of the longest start of `text` that takes at most `columns`.
std::size_t fittingPrefix(std::string_view text, std::size_t columns) {
    const auto starts = characterStarts(text);
    std::size_t width = 0;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        width += text::displayWidth(text.substr(starts[i], starts[i + 1] - starts[i]));
        // Stops at the first character that overflows and returns where it starts. For "abcdef" in
        // 3 columns the width reaches 4 at i=3, so 3 bytes ("abc") fit. A zero-width mark never
        // overflows, so it stays with its base character.
        if (width > columns) return starts[i];
    }
    return text.size();
}

// Bytes from where the longest end of `text` that takes at most `columns` begins.
std::size_t fittingSuffix(std::string_view text, std::size_t columns) {
    const auto starts = characterStarts(text);
    std::size_t width = 0;
    for (std::size_t i = starts.size() - 1; i > 0; --i) {
        width += text::displayWidth(text.substr(starts[i - 1], starts[i] - starts[i - 1]));
        // Returns the start of the last character that still fit. For "abcdef" in 2 columns, 'd'
        // makes the width 3 at i=4, so the suffix is "ef" from byte 4.
        if (width > columns) return starts[i];
    }
    return 0;
}

std::string elidedInTheMiddle(std::string_view text, std::size_t columns) {
    if (columns == 0) return {};
    // The head gets (columns-1)/2 columns and the tail gets whatever the head left. headWidth is
    // measured rather than assumed, so a wide character that did not fit gives its column to the
    // tail. With 10 columns: head 4, ellipsis 1, tail 5.
    const std::size_t headColumns = (columns - 1) / 2;
    const std::size_t head = fittingPrefix(text, headColumns);
    const std::size_t headWidth = text::displayWidth(text.substr(0, head));
    // The tail is sought only in the text after the head and then offset back by head, so the two
    // pieces never overlap.
    const std::size_t tail = fittingSuffix(text.substr(head), columns - 1 - headWidth) + head;
    return std::string(text.substr(0, head)) + std::string(kEllipsis) +
           std::string(text.substr(tail));
}

}  // namespace

std::string elidedAtEnd(std::string_view text, std::size_t columns) {
    if (text::displayWidth(text) <= columns) return std::string(text);
    if (columns == 0) return {};
    return std::string(text.substr(0, fittingPrefix(text, columns - 1))) + std::string(kEllipsis);
}

std::string elidedPath(std::string_view path, std::size_t columns) {
    if (text::displayWidth(path) <= columns) return std::string(path);
    // Searching from the second-to-last byte skips a trailing "/", so "/a/b/" keeps "/b/" as its
    // name. With no slash, or only the root one, there are no folders to cut between.
    const std::size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash == std::string_view::npos || slash == 0) return elidedInTheMiddle(path, columns);
    const std::string_view name = path.substr(slash);  // with its "/"
    const std::size_t nameWidth = text::displayWidth(name);
    // Room for at least the first folder's start, the ellipsis and the name.
    if (nameWidth + 2 > columns) return elidedInTheMiddle(path, columns);
    std::size_t head = fittingPrefix(path.substr(0, slash), columns - 1 - nameWidth);
    // Whole folders read better than a cut one: "/Users/alex/…/name".
    const std::size_t folderEnd = path.substr(0, head).find_last_of('/');
    // Example: "/usr/local/share/doc/readme.txt" in 25 columns. The name takes 11, the head gets
    // 13, and "/usr/local/sh" backs off to "/usr/local/", giving "/usr/local/…/readme.txt".
    if (folderEnd != std::string_view::npos && folderEnd > 0) head = folderEnd + 1;
    return std::string(path.substr(0, head)) + std::string(kEllipsis) + std::string(name);
}

std::string wrappedLines(std::string_view text, std::size_t columns) {
    std::string wrapped;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        const bool feed = end != std::string_view::npos;
        if (!feed) end = text.size();
        std::string_view rest = text.substr(from, end - from);
        from = feed ? end + 1 : end;

        const std::size_t indent = std::min(rest.find_first_not_of(' '), rest.size());
        // Continuation rows hang two columns past the line's indent, capped at half the width, so
        // room below can never go negative.
        const std::string hang(std::min(indent + 2, columns / 2), ' ');
        bool first = true;
        for (;;) {
            const std::string lead = first ? std::string() : hang;
            const std::size_t room = columns - lead.size();
            if (text::displayWidth(rest) <= room) {
                wrapped += lead + std::string(rest);
                break;
            }
            std::size_t fits = fittingPrefix(rest, room);
            // Forces progress when even the first character is wider than the room; that row then
            // holds the character alone and overflows.
            if (fits == 0) fits = characterStarts(rest)[1];  // one character wider than the room
            // The last space or "/" within reach, beyond the line's own indent.
            std::size_t cut = 0;
            // Starting past the indent keeps the first row from breaking inside its own leading
            // spaces. i may equal fits, so a space just after the fitting part still counts. A
            // break after "/" keeps the slash on the upper row.
            for (std::size_t i = (first ? indent : 0) + 1; i <= fits && i < rest.size(); ++i)
                if (rest[i] == ' ' || rest[i - 1] == '/') cut = i;
            if (cut == 0) cut = fits;
            std::string_view row = rest.substr(0, cut);
            while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
            wrapped += lead + std::string(row) + '\n';
            rest.remove_prefix(cut);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
            first = false;
            // Only spaces followed the break, so the row just written was the last one. Its "\n"
            // is removed, and the line's own newline, if any, is added once below.
            if (rest.empty()) {
                wrapped.pop_back();
                break;
            }
        }
        if (feed) wrapped += '\n';
    }
    return wrapped;
}

}  // namespace tarnwick::cli
