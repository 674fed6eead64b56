#include "core/text/UnicodeWords.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tarnwick::text {

namespace {

bool isWordCharacter(UChar32 c) {
    const auto mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) != 0;
}

}  // namespace

std::string uppercased(std::string_view utf8) {
    // Malformed input would come back with replacement characters; keep it as it is.
    std::string out;
    std::size_t start = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    std::int32_t i = 0;
    auto flush = [&](std::size_t end) {
        if (end <= start) return;
        icu::UnicodeString piece = icu::UnicodeString::fromUTF8(
            icu::StringPiece(utf8.data() + start, static_cast<std::int32_t>(end - start)));
        piece.toUpper(icu::Locale::getRoot());
        piece.toUTF8String(out);
    };
    while (i < length) {
        const std::int32_t before = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            flush(static_cast<std::size_t>(before));
            out.append(utf8.substr(static_cast<std::size_t>(before),
                                   static_cast<std::size_t>(i - before)));
            start = static_cast<std::size_t>(i);
        }
    }
    flush(utf8.size());
    return out;
}

std::string capitalizedFirstCharacter(std::string_view utf8) {
    if (utf8.empty()) return {};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    std::int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, i, static_cast<std::int32_t>(utf8.size()), c);
    const auto split = static_cast<std::size_t>(i);
    if (c < 0) return std::string(utf8);
    return uppercased(utf8.substr(0, split)) + std::string(utf8.substr(split));
}

std::vector<std::string> letterOrNumberWords(std::string_view utf8) {
    std::vector<std::string> words;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    std::int32_t i = 0;
    std::int32_t wordStart = -1;
    while (i < length) {
        const std::int32_t before = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        const bool inWord = c >= 0 && isWordCharacter(c);
        if (inWord && wordStart < 0) wordStart = before;
        if (!inWord && wordStart >= 0) {
            words.emplace_back(utf8.substr(static_cast<std::size_t>(wordStart),
                                           static_cast<std::size_t>(before - wordStart)));
            wordStart = -1;
        }
    }
    if (wordStart >= 0) words.emplace_back(utf8.substr(static_cast<std::size_t>(wordStart)));
    return words;
}

bool isUppercase(char32_t codePoint) {
    return u_isUUppercase(static_cast<UChar32>(codePoint));
}

}  // namespace tarnwick::text
