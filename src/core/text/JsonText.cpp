#include "core/text/JsonText.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/text/Utf8.h"
#include "platform/JsonNesting.h"

namespace tarnwick::text {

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

// JSON forbids a lone "\udcXX", so before parsing each one becomes "\u0000"
// followed by its two hex digits, and a real "\u0000" becomes "\u0000" "00":
// a decoded NUL then always starts such a marker (JSON text cannot hold a raw
// NUL inside a string).
std::string markedEscapes(std::string_view text) {
    auto hexValue = [](std::string_view digits) {
        unsigned value = 0;
        for (char c : digits) {
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= unsigned(c - 'A' + 10);
            else
                return ~0u;
        }
        return value;
    };
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    bool afterHighSurrogate = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!inString) {
            inString = c == '"';
            out += c;
            continue;
        }
        if (c == '"') {
            inString = false;
            afterHighSurrogate = false;
            out += c;
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            afterHighSurrogate = false;
            out += c;
            continue;
        }
        if (text[i + 1] != 'u' || i + 6 > text.size()) {
            afterHighSurrogate = false;
            out.append(text.substr(i, 2));
            ++i;
            continue;
        }
        const unsigned value = hexValue(text.substr(i + 2, 4));
        if (value == 0)
            out += "\\u000000";
        else if (value >= 0xDC80 && value <= 0xDCFF && !afterHighSurrogate)
            out += "\\u0000" + std::string(text.substr(i + 4, 2));
        else
            out.append(text.substr(i, 6));
        afterHighSurrogate = value >= 0xD800 && value <= 0xDBFF;
        i += 5;
    }
    return out;
}

void unmarkStrings(Json& json) {
    if (json.is_string()) {
        auto& value = json.get_ref<std::string&>();
        if (value.find('\0') == std::string::npos) return;
        std::string bytes;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\0' && i + 2 < value.size()) {
                bytes += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                bytes += value[i];
            }
        }
        value = std::move(bytes);
    } else if (json.is_structured()) {
        for (auto& element : json) unmarkStrings(element);
    }
}

}  // namespace

std::optional<Json> parseJsonTextWithin(std::string_view text, std::size_t maxDepth,
                                        std::string& error) {
    if (platform::excessiveJsonNesting(text, maxDepth)) {
        error = "nested deeper than " + std::to_string(maxDepth) + " levels";
        return std::nullopt;
    }
    try {
        return parseJsonText(text);
    } catch (const Json::exception& failure) {
        error = failure.what();
        return std::nullopt;
    }
}

Json parseJsonText(std::string_view text) {
    // Reading a value back walks it recursively; a deep one would end the stack.
    if (const auto deep = platform::excessiveJsonNesting(text))
        throw Json::parse_error::create(101, *deep + 1,
                                        "objects and arrays are nested more than " +
                                            std::to_string(platform::kMaxJsonNesting) +
                                            " levels deep",
                                        nullptr);
    Json json = Json::parse(markedEscapes(text));
    unmarkStrings(json);
    return json;
}

std::string jsonText(const Json& json) {
    std::string out;
    appendValue(out, json, 0);
    out += '\n';
    return out;
}

}  // namespace tarnwick::text
