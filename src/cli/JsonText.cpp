#include "cli/JsonText.h"

#include <cstdio>

#include "core/text/Utf8.h"

namespace tarnwick::cli {

namespace {

// Bytes in a well-formed sequence that starts with `lead`, or 0 for a byte
// that starts none.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

void appendEscaped(std::string& out, const char* format, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

void appendString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = sequenceLength(byte);
        if (length > 1 && i + length <= text.size() && text::isValidUtf8(text.substr(i, length))) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        ++i;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte >= 0x80)
                    appendEscaped(out, "\\u%04x", 0xDC00u + byte);
                else if (byte < 0x20)
                    appendEscaped(out, "\\u%04x", byte);
                else
                    out += static_cast<char>(byte);
        }
    }
    out += '"';
}

void appendValue(std::string& out, const Json& json, std::size_t depth) {
    const std::string inner((depth + 1) * 2, ' ');
    const std::string outer(depth * 2, ' ');
    if (json.is_string()) {
        appendString(out, json.get_ref<const std::string&>());
    } else if (json.is_object()) {
        if (json.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto& [key, value] : json.items()) {
            if (!first) out += ",\n";
            first = false;
            out += inner;
            appendString(out, key);
            out += ": ";
            appendValue(out, value, depth + 1);
        }
        out += "\n" + outer + "}";
    } else if (json.is_array()) {
        if (json.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const auto& value : json) {
            if (!first) out += ",\n";
            first = false;
            out += inner;
            appendValue(out, value, depth + 1);
        }
        out += "\n" + outer + "]";
    } else {
        out += json.dump();  // numbers, booleans, null
    }
}

}  // namespace

std::string jsonText(const Json& json) {
    std::string out;
    appendValue(out, json, 0);
    out += '\n';
    return out;
}

}  // namespace tarnwick::cli
