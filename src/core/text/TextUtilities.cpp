#include "core/text/TextUtilities.h"

#include <algorithm>
#include <cstdint>

namespace tarnwick::text {

namespace {

bool isSpaceSeparator(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isWhitespace(char32_t c) {
    return c == 0x09 || isSpaceSeparator(c);
}

bool isWhitespaceOrNewline(char32_t c) {
    return isWhitespace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Decodes the code point starting at `at`; malformed bytes decode as a
// value no white-space test accepts, so they are never trimmed.
char32_t decodeAt(std::string_view s, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(s[at]);
    std::size_t need = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        need = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        need = 3;
        value = lead & 0x07;
    } else {
        length = 1;
        return 0xFFFD;
    }
    if (at + need >= s.size()) {
        length = 1;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const auto byte = static_cast<unsigned char>(s[at + i]);
        if ((byte & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    length = need + 1;
    return value;
}

template <typename Predicate>
std::string trimmed(std::string_view s, Predicate trims) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t length = 0;
        if (!trims(decodeAt(s, begin, length))) break;
        begin += length;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 &&
               end - start < 4)
            --start;
        std::size_t length = 0;
        const char32_t c = decodeAt(s, start, length);
        if (start + length != end || !trims(c)) break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

}  // namespace

std::string trimmedWhitespaceAndNewlines(std::string_view value) {
    return trimmed(value, isWhitespaceOrNewline);
}

std::string trimmedWhitespace(std::string_view value) {
    return trimmed(value, isWhitespace);
}

std::string asciiLowercased(std::string_view value) {
    std::string lowered(value);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

std::u32string decodedUTF8(std::string_view value) {
    std::u32string decoded;
    decoded.reserve(value.size());
    for (std::size_t at = 0; at < value.size();) {
        std::size_t length = 0;
        decoded.push_back(decodeAt(value, at, length));
        at += length;
    }
    return decoded;
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view path) {
    const std::string name = lastPathComponent(path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::string deletingPathExtension(std::string_view name) {
    const auto slash = name.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot <= nameStart) return std::string(name);
    return std::string(name.substr(0, dot));
}

std::string deletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += name;
    return joined;
}

std::vector<std::string> splitNonEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::vector<std::string> identifierLabels(std::string_view identifier) {
    return splitNonEmpty(identifier, '.');
}

std::vector<std::string> pathComponents(std::string_view path) {
    std::vector<std::string> parts = splitNonEmpty(path, '/');
    std::erase(parts, ".");
    return parts;
}

bool isAtOrBelow(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (!path.starts_with(folder)) return false;
    return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

bool equalsOrStartsWithFollowedBy(std::string_view text, std::string_view prefix,
                                  std::string_view separators) {
    if (!text.starts_with(prefix)) return false;
    if (text.size() == prefix.size()) return true;
    return separators.find(text[prefix.size()]) != std::string_view::npos;
}

}  // namespace tarnwick::text
