/*
 * Turns a text listing of keychain items into KeychainRecord values, and renders keychain bytes as
 * displayable UTF-8. parseKeychainDump walks the listing line by line: a "keychain:" line closes
 * the record being built and starts a fresh RecordBuilder, a "class:" line sets its class, and
 * attribute lines matched against kAttributePrefixes are decoded by decodeValue. The builder
 * keeps, per field, whether the value is certain, and finish uses that to decide per class whether
 * the record can be named exactly. keychainDisplayText is independent of the parser.
 */
#include <array>

#include "core/orphans/KeychainTraces.h"
#include "core/text/TextUtilities.h"
#include "core/text/Utf8.h"

namespace tarnwick::OrphanScanner {

namespace {

enum class Field { label, service, account, server, securityDomain };

struct AttributePrefix {
    std::string_view prefix;
    Field field;
};
// Two prefixes fill the label, the numeric attribute and "labl"; a line takes the first prefix it
// starts with.
constexpr std::array<AttributePrefix, 6> kAttributePrefixes{{
    {"0x00000007 <blob>=", Field::label},
    {"\"labl\"<blob>=", Field::label},
    {"\"svce\"<blob>=", Field::service},
    {"\"acct\"<blob>=", Field::account},
    {"\"srvr\"<blob>=", Field::server},
    {"\"sdmn\"<blob>=", Field::securityDomain},
}};

bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isTrimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTrimmed(s.back())) s.remove_suffix(1);
    return s;
}

bool isQuoted(std::string_view s) {
    return s.size() > 1 && s.front() == '"' && s.back() == '"';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// How an attribute's value was listed.
struct DecodedValue {
    // The defaults make every early return in decodeValue an unknown, inexact value that set
    // records as seen but never stores.
    enum class Form { absent, bytes, unknown } form = Form::unknown;
    std::string bytes;
    bool exact = false;
};

// The tool lists a value quoted when every byte is printable ASCII other than
// the backslash, and otherwise in hexadecimal, followed by a quoted rendering
// with octal escapes when some byte is printable. The hexadecimal digits are
// the value; the rendering only repeats it.
DecodedValue decodeValue(std::string_view value) {
    DecodedValue decoded;
    // An absent attribute is certain although its slot stays empty, so it still counts as known.
    if (value == "<NULL>") {
        decoded.form = DecodedValue::Form::absent;
        decoded.exact = true;
        return decoded;
    }
    if (isQuoted(value)) {
        decoded.form = DecodedValue::Form::bytes;
        decoded.bytes = std::string(value.substr(1, value.size() - 2));
        // The tool never prints a backslash inside a plain quoted value.
        decoded.exact = decoded.bytes.find('\\') == std::string::npos;
        return decoded;
    }
    if (value.empty()) {  // an attribute of length zero
        decoded.form = DecodedValue::Form::bytes;
        decoded.exact = true;
        return decoded;
    }
    if (value.starts_with("0x")) {
        std::string_view digits = value.substr(2);
        // The digits end at the first space or tab; what follows is the rendering, which is
        // checked for quotes but never decoded.
        const auto end = digits.find_first_of(" \t");
        std::string_view rendering;
        if (end != std::string_view::npos) {
            rendering = trimmed(digits.substr(end));
            digits = digits.substr(0, end);
        }
        // "0x4142" gives two bytes, 4*16+1 = 65 and 66, that is "AB"; an odd or empty digit count,
        // or a non-hex digit, leaves the value unknown.
        if (digits.empty() || digits.size() % 2 != 0) return decoded;
        if (!rendering.empty() && !isQuoted(rendering)) return decoded;
        std::string bytes;
        bytes.reserve(digits.size() / 2);
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            const int high = hexValue(digits[i]);
            const int low = hexValue(digits[i + 1]);
            if (high < 0 || low < 0) return decoded;
            bytes += static_cast<char>(high * 16 + low);
        }
        decoded.form = DecodedValue::Form::bytes;
        decoded.bytes = std::move(bytes);
        decoded.exact = true;
        return decoded;
    }
    return decoded;
}

struct RecordBuilder {
    KeychainRecord record;
    bool hasClass = false;
    // Per field: its line was seen, and its value is certain.
    std::array<bool, 5> seen{};
    std::array<bool, 5> exact{};

    std::optional<std::string>& slot(Field field) {
        switch (field) {
            case Field::label:
                return record.label;
            case Field::service:
                return record.service;
            case Field::account:
                return record.account;
            case Field::server:
                return record.server;
            case Field::securityDomain:
                return record.securityDomain;
        }
        // Reached only for a value outside the enumeration.
        return record.label;
    }

    void set(Field field, const DecodedValue& value) {
        const auto index = static_cast<std::size_t>(field);
        seen[index] = true;
        exact[index] = value.exact;
        // A repeated line for a field replaces its flags, but replaces the stored value only when
        // bytes were decoded.
        if (value.form == DecodedValue::Form::bytes) slot(field) = value.bytes;
    }

    bool known(Field field) {
        const auto index = static_cast<std::size_t>(field);
        const auto& value = slot(field);
        // A value holding NUL cannot be named in a command's arguments.
        return seen[index] && exact[index] && (!value || value->find('\0') == std::string::npos);
    }

    KeychainRecord finish() {
        // "genp" needs label, service and account known; "inet" needs a server present and an
        // account; the certificate class needs a non-empty label. Other classes keep the record's
        // default identityExact.
        if (record.classType == "genp")
            record.identityExact =
                known(Field::label) && known(Field::service) && known(Field::account);
        else if (record.classType == "inet")
            record.identityExact =
                known(Field::server) && record.server.has_value() && known(Field::account);
        else if (record.classType == certificateClass)
            record.identityExact = known(Field::label) && record.label && !record.label->empty();
        return record;
    }
};

}  // namespace

std::vector<KeychainRecord> parseKeychainDump(std::string_view listing) {
    std::vector<KeychainRecord> records;
    RecordBuilder current;
    std::size_t start = 0;
    // Using <= lets a last line without a trailing newline be read; after it start becomes size +
    // 1 and the loop stops. An empty listing yields one empty line and no records.
    while (start <= listing.size()) {
        // A missing newline gives npos, which the min clamps to the listing's end.
        const std::size_t end = std::min(listing.find('\n', start), listing.size());
        const std::string_view line = trimmed(listing.substr(start, end - start));
        start = end + 1;

        if (line.starts_with("keychain:")) {
            // A record without a class line is dropped, even if attribute lines filled it.
            if (current.hasClass) records.push_back(current.finish());
            current = RecordBuilder{};
            continue;
        }
        if (line.starts_with("class:")) {
            std::string_view value = trimmed(line.substr(6));
            // "class: \"genp\"" and "class: genp" both store genp.
            if (isQuoted(value)) value = value.substr(1, value.size() - 2);
            current.record.classType = std::string(value);
            current.hasClass = true;
            continue;
        }
        for (const auto& attribute : kAttributePrefixes) {
            if (!line.starts_with(attribute.prefix)) continue;
            current.set(attribute.field,
                        decodeValue(trimmed(line.substr(attribute.prefix.size()))));
            break;
        }
    }
    // Flushes the last record, which no following "keychain:" line closes.
    if (current.hasClass) records.push_back(current.finish());
    return records;
}

// Valid UTF-8 is returned unchanged; otherwise each code point text::decodedUTF8 yields is encoded
// again, so 0xE9 becomes 0xC3 0xA9 (0xC0|3, 0x80|0x29).
std::string keychainDisplayText(std::string_view value) {
    if (text::isValidUtf8(value)) return std::string(value);
    std::string out;
    for (char32_t c : text::decodedUTF8(value)) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace tarnwick::OrphanScanner
