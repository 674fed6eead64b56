#include "core/text/CaseFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "core/text/TextUtilities.h"
#include "core/text/Utf8.h"

namespace tarnwick::text {

std::string caselessForm(std::string_view utf8) {
    if (!isValidUtf8(utf8)) return asciiLowercased(utf8);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return asciiLowercased(utf8);
    // Canonical caseless matching: NFD(fold(NFD(text))).
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    icu::UnicodeString folded = nfd->normalize(text, status).foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString result = nfd->normalize(folded, status);
    if (U_FAILURE(status)) return asciiLowercased(utf8);
    std::string out;
    result.toUTF8String(out);
    return out;
}

}  // namespace tarnwick::text
