/*
 * Reads reverse-DNS identifiers out of file and folder names, matches vendor tokens at word
 * boundaries, derives group keys and display names, and scans the start of log files for vendor
 * mentions. extractReverseDNSID strips the shared suffixes, team and group prefixes and a trailing
 * UUID or hash, then requires a known top label and three components;
 * extractWebKitCompoundBundleID hands it the part after "+". fileHeaderReferencesVendor reads at
 * most 4096 bytes through readHeader, falls back to Latin-1 where the bytes are not UTF-8, and
 * searches them for a VendorSeed's domain, tokens and a component token. The functions keep no
 * state beyond the two shared tables.
 */
#include "core/orphans/IdentifierMatching.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"
#include "core/text/UnicodeWords.h"
#include "core/text/Utf8.h"

namespace tarnwick::OrphanScanner {

// Each prefix keeps its dot, so "com." matches "com.acme" but not "comcast".
const std::vector<std::string_view> reverseDNSPrefixes = {
    "com.", "org.", "io.", "net.", "app.", "dev.", "co.", "ai.", "me.", "jp.", "de.",
    "uk.",  "fr.",  "nl.", "ch.",  "ca.",  "eu.",  "us.", "ru.", "cn.", "se.", "no.",
};

// Longer suffixes come before ".plist": "x.LSSharedFileList.plist" loses the whole suffix, whereas
// stripping ".plist" first would leave "x.LSSharedFileList".
const std::vector<std::string_view> droppedNameSuffixes = {
    ".LSSharedFileList.plist", ".plist.lockfile", ".plist", ".savedState", ".binarycookies",
};

// The vendor token comes first, then the product tokens in the set's sorted order.
std::vector<std::string> VendorSeed::tokens() const {
    // A seed of one gone application whose vendor is installed has no vendor token.
    std::vector<std::string> all;
    if (!vendorToken.empty()) all.push_back(vendorToken);
    all.insert(all.end(), productTokens.begin(), productTokens.end());
    return all;
}

std::vector<std::string> VendorSeed::tokensAndNames() const {
    std::vector<std::string> all = tokens();
    all.insert(all.end(), appNames.begin(), appNames.end());
    return all;
}

namespace {

// Splits on the separator and drops empty pieces: "a..b." gives {"a","b"} and an empty text gives
// none; a missing separator is clamped to the end so the last piece is kept.
std::vector<std::string> splitDropEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Joins the first `count` pieces with dots; count must not pass pieces.size().
std::string joined(const std::vector<std::string>& pieces, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += '.';
        out += pieces[i];
    }
    return out;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The 8-4-4-4-12 layout: dashes at offsets 8, 13, 18 and 23, hex digits of either case elsewhere.
bool isUUIDText(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isHexDigit(s[i])) return false;
    }
    return true;
}

bool isHex32(std::string_view s) {
    return s.size() == 32 && std::all_of(s.begin(), s.end(), isHexDigit);
}

bool startsWithAnyReverseDNSPrefix(std::string_view lowercaseName) {
    return std::any_of(reverseDNSPrefixes.begin(), reverseDNSPrefixes.end(),
                       [&](std::string_view p) { return lowercaseName.starts_with(p); });
}

}  // namespace

// Key "sublime text": "sublime text 3" leaves " 3", its space is dropped and "3" is all digits, so
// true; "sublime textile" leaves "ile", which starts with no digit, so false.
bool matchesNameWithVersion(std::string_view entry, std::string_view key) {
    if (key.empty() || !entry.starts_with(key)) return false;
    std::string_view rest = entry.substr(key.size());
    if (rest.empty() || rest[0] == '.') return true;
    if (rest.starts_with(" (") && rest.ends_with(")")) return true;
    if (rest[0] == ' ' || rest[0] == '-' || rest[0] == '_') rest.remove_prefix(1);
    // A lone separator such as "key-" leaves an empty rest and is false.
    return !rest.empty() && rest[0] >= '0' && rest[0] <= '9' &&
           std::all_of(rest.begin(), rest.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// Counts code points, so a non-ASCII letter counts once while size() counts its bytes.
std::size_t characterCount(std::string_view text) {
    return text::decodedUTF8(text).size();
}

// Exactly ten digits or upper-case letters; lower case fails, so callers pass the original case.
bool isAppleTeamID(std::string_view value) {
    return value.size() == 10 && std::all_of(value.begin(), value.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
           });
}

std::optional<std::string> extractReverseDNSID(std::string_view nameView, bool stripGroupPrefix) {
    std::string name(nameView);
    // Suffixes are removed case-sensitively, each in the table's order.
    for (std::string_view suffix : droppedNameSuffixes)
        if (name.ends_with(suffix)) name.erase(name.size() - suffix.size());

    if (stripGroupPrefix) {
        if (text::lowercased(name).starts_with("group.")) {
            name.erase(0, 6);
        } else if (const auto dot = name.find('.'); dot != std::string::npos) {
            const std::string team = name.substr(0, dot);
            const std::string rest = name.substr(dot + 1);
            const std::string lowerRest = text::lowercased(rest);
            if (isAppleTeamID(team) && startsWithAnyReverseDNSPrefix(lowerRest)) name = rest;
            // "TEAM.group.com.acme.app": a team's app group.
            else if (isAppleTeamID(team) && lowerRest.starts_with("group.") &&
                     startsWithAnyReverseDNSPrefix(lowerRest.substr(6)))
                name = rest.substr(6);
        }
    }

    auto components = splitDropEmpty(name, '.');
    // A trailing UUID or 32-hex component goes only when more than three remain, so
    // "com.acme.app.<uuid>" gives "com.acme.app"; the name is then rebuilt without empty
    // components.
    if (components.size() > 3 && (isUUIDText(components.back()) || isHex32(components.back()))) {
        components.pop_back();
        name = joined(components, components.size());
    }
    if (!startsWithAnyReverseDNSPrefix(text::lowercased(name))) return std::nullopt;
    // "com.acme" alone has two components and is not returned.
    if (components.size() > 2) return name;
    return std::nullopt;
}

// The prefix test is case-sensitive; the part after the first "+" is parsed without group
// stripping, and Apple's own identifiers are refused.
std::optional<std::string> extractWebKitCompoundBundleID(std::string_view name) {
    if (!name.starts_with("com.apple.WebKit.")) return std::nullopt;
    const auto plus = name.find('+');
    if (plus == std::string_view::npos) return std::nullopt;
    const std::string_view rest = name.substr(plus + 1);
    const std::string lower = text::lowercased(rest);
    if (lower.starts_with("com.apple.") || lower.starts_with("apple.")) return std::nullopt;
    return extractReverseDNSID(rest, false);
}

bool matchesTokenPrefix(std::string_view entryName, std::string_view token) {
    const std::string tl = text::lowercased(token);
    const std::u32string tokenChars = text::decodedUTF8(tl);
    // Tokens of three characters or fewer never match.
    if (tokenChars.size() <= 3) return false;
    if (!text::lowercased(entryName).starts_with(tl)) return false;
    const std::u32string entryChars = text::decodedUTF8(entryName);
    if (entryChars.size() == tokenChars.size()) return true;
    if (entryChars.size() < tokenChars.size()) return false;
    // The character after the token, in the entry's own case: a separator or an upper-case letter
    // marks a boundary, as in "Acme.app" or "AcmeSync".
    const char32_t c = entryChars[tokenChars.size()];
    if (c == U'-' || c == U'_' || c == U'.' || c == U' ') return true;
    return text::isUppercase(c);
}

bool matchesWordOrPrefix(std::string_view textValue, std::string_view token) {
    const std::string tl = text::lowercased(token);
    if (characterCount(tl) <= 3) return false;
    // The text is split into letter-or-digit words, each compared to the token whole, ignoring
    // case, or as a boundary prefix.
    for (const std::string& word : text::letterOrNumberWords(textValue))
        if (text::lowercased(word) == tl || matchesTokenPrefix(word, tl)) return true;
    return false;
}

std::string canonicalGroupKey(std::string_view identifier) {
    const auto components = splitDropEmpty(identifier, '.');
    // Identifiers with fewer than four non-empty components are kept as they are.
    if (components.size() < 4) return std::string(identifier);
    const std::string& last = components.back();
    const std::string lastLower = text::lowercased(last);
    // "com.acme.app.helper" groups under "com.acme.app".
    if (lastLower == "helper" || lastLower == "agent" || lastLower == "daemon")
        return joined(components, 3);
    // Otherwise the first two components and the last: "com.acme.suite.sync" gives
    // "com.acme.sync".
    return components[0] + "." + components[1] + "." + last;
}

std::string friendlyName(std::string_view groupKey) {
    const auto components = splitDropEmpty(groupKey, '.');
    // The last dotted component, "sync" for "com.acme.sync"; a key with no components is returned
    // whole.
    return components.empty() ? std::string(groupKey) : components.back();
}

namespace {

constexpr std::size_t kLogHeaderBytes = 4096;

// Only a regular file is read, opened without waiting, so a FIFO or device
// named like a log can neither block the scan nor be read from.
std::optional<std::string> readHeader(const std::string& path) {
    // A path with an embedded NUL would open a shorter path through c_str, so it is refused.
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    // O_NONBLOCK keeps a FIFO's open from blocking, O_CLOEXEC keeps the descriptor from child
    // processes, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> header;
    struct stat status {};
    // The type is checked on the opened descriptor, so it applies to the file actually read.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        std::string buffer(kLogHeaderBytes, '\0');
        std::size_t filled = 0;
        bool failed = false;
        // Short reads continue until 4096 bytes or end of file; EINTR retries.
        while (filled < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            filled += static_cast<std::size_t>(n);
        }
        // An empty file or any read error yields nullopt, even if some bytes had arrived.
        if (!failed && filled > 0) {
            buffer.resize(filled);
            header = std::move(buffer);
        }
    }
    ::close(fd);
    return header;
}

// Each byte of 0x80 or more becomes two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9; twice the size is the
// upper bound reserved.
std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

bool fileHeaderReferencesVendor(const std::string& path, const VendorSeed& seed,
                                const std::optional<std::string>& componentToken) {
    const auto header = readHeader(path);
    if (!header) return false;
    // Bytes that are not valid UTF-8 are read as Latin-1 so lower-casing works on valid text.
    const std::string raw = text::isValidUtf8(*header) ? *header : latin1ToUtf8(*header);
    const std::string lowered = text::lowercased(raw);

    // An empty needle never matches, so a seed without a vendor token matches nothing by that
    // field.
    auto contains = [](const std::string& haystack, const std::string& needle) {
        return !needle.empty() && haystack.find(needle) != std::string::npos;
    };
    // Seed fields are searched in the lower-cased header, so only lower-case tokens can match.
    if (contains(lowered, seed.vendorDomain) || contains(lowered, seed.vendorToken)) return true;
    for (const auto& product : seed.productTokens)
        if (contains(lowered, product)) return true;

    if (componentToken && !componentToken->empty()) {
        // The component token is searched upper-cased in the header's own case: "abc" looks for
        // "Starting ABC", "ABCApp" and "ABC Integ".
        const std::string upper = text::uppercased(*componentToken);
        if (contains(raw, "Starting " + upper) || contains(raw, upper + "App") ||
            contains(raw, upper + " Integ"))
            return true;
    }
    return false;
}

}  // namespace tarnwick::OrphanScanner
