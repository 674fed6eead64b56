#include "core/text/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tarnwick::text {

std::string lowercased(std::string_view utf8) {
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    std::size_t start = 0;
    auto flush = [&](std::size_t end) {
        if (end <= start) return;
        icu::UnicodeString piece = icu::UnicodeString::fromUTF8(
            icu::StringPiece(utf8.data() + start, static_cast<std::int32_t>(end - start)));
        piece.toLower(icu::Locale::getRoot());
        piece.toUTF8String(out);
    };
    std::int32_t i = 0;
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

}  // namespace tarnwick::text
