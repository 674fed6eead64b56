#include "core/text/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tarnwick::text {

namespace {

// Calls `onValid(run)` for every maximal well-formed stretch and `onInvalid(byte)`
// for every byte that belongs to none.
template <typename Valid, typename Invalid>
void forEachRun(std::string_view s, Valid&& onValid, Invalid&& onInvalid) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = static_cast<std::int32_t>(s.size());
    std::int32_t runStart = 0;
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0) continue;
        if (at > runStart) onValid(s.substr(runStart, at - runStart));
        for (std::int32_t j = at; j < i; ++j) onInvalid(s[j]);
        runStart = i;
    }
    if (length > runStart) onValid(s.substr(runStart));
}

// Break iterators are costly to make and not shareable between threads.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

// Grapheme clusters of well-formed UTF-8, each handed to `onCluster(begin, end)` in bytes.
template <typename Cluster>
void forEachCluster(std::string_view valid, Cluster&& onCluster) {
    icu::BreakIterator* breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    UText* text =
        utext_openUTF8(nullptr, valid.data(), static_cast<int64_t>(valid.size()), &status);
    if (!breaks || U_FAILURE(status)) {
        utext_close(text);
        // Without ICU data every code point stands alone.
        std::int32_t i = 0;
        const auto n = static_cast<std::int32_t>(valid.size());
        while (i < n) {
            const std::int32_t start = i;
            U8_FWD_1(valid.data(), i, n);
            onCluster(start, i);
        }
        return;
    }
    breaks->setText(text, status);
    std::int32_t start = breaks->first();
    for (std::int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next())
        onCluster(start, end);
    utext_close(text);
}

bool isWide(UChar32 c) {
    const auto width =
        static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ||
           u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION);
}

bool takesNoColumn(UChar32 c) {
    const auto category = static_cast<UCharCategory>(u_charType(c));
    return category == U_CONTROL_CHAR || category == U_NON_SPACING_MARK ||
           category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR ||
           u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

std::size_t clusterWidth(std::string_view cluster) {
    std::size_t width = 0;
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(cluster.size());
    while (i < n) {
        UChar32 c = 0;
        U8_NEXT(cluster.data(), i, n, c);
        if (c == 0xFE0F) return 2;  // emoji presentation selector
        if (width == 0 && !takesNoColumn(c)) width = isWide(c) ? 2 : 1;
    }
    return width;
}

}  // namespace

std::string lowercased(std::string_view utf8) {
    std::string result;
    result.reserve(utf8.size());
    // Plain ASCII maps the same in every case table; most identifiers and paths are.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
        for (char c : utf8) result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
        return result;
    }
    forEachRun(
        utf8,
        [&](std::string_view run) {
            icu::UnicodeString value = icu::UnicodeString::fromUTF8(
                icu::StringPiece(run.data(), static_cast<std::int32_t>(run.size())));
            value.toLower(icu::Locale::getRoot());
            value.toUTF8String(result);
        },
        [&](char byte) { result.push_back(byte); });
    return result;
}

std::size_t graphemeCount(std::string_view utf8) {
    std::size_t count = 0;
    forEachRun(
        utf8,
        [&](std::string_view run) {
            forEachCluster(run, [&](std::int32_t, std::int32_t) { ++count; });
        },
        [&](char) { ++count; });
    return count;
}

bool startsWithUppercase(std::string_view utf8) {
    if (utf8.empty()) return false;
    std::int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(utf8.data(), i, static_cast<std::int32_t>(utf8.size()), c);
    return c >= 0 && u_isUUppercase(c);
}

std::size_t displayWidth(std::string_view utf8) {
    std::size_t width = 0;
    forEachRun(
        utf8,
        [&](std::string_view run) {
            forEachCluster(run, [&](std::int32_t begin, std::int32_t end) {
                width += clusterWidth(run.substr(begin, end - begin));
            });
        },
        [&](char) { ++width; });  // shown as one replacement character
    return width;
}

struct NameCollator::State {
    std::unique_ptr<icu::Collator> collator;
};

NameCollator::NameCollator(const std::string& localeName) : state_(std::make_unique<State>()) {
    icu::Locale locale =
        localeName.empty() ? icu::Locale::getDefault() : icu::Locale(localeName.c_str());
    // The "C"/"POSIX" locale collates by code point (every capital before every small
    // letter); names in a list are expected in alphabetical order, so it takes the root's.
    if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    state_->collator.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !state_->collator) {
        status = U_ZERO_ERROR;
        state_->collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (state_->collator) {
        // Secondary strength: letter case is ignored, accents are not.
        state_->collator->setStrength(icu::Collator::SECONDARY);
    }
}

NameCollator::~NameCollator() = default;
NameCollator::NameCollator(NameCollator&&) noexcept = default;
NameCollator& NameCollator::operator=(NameCollator&&) noexcept = default;

int NameCollator::compare(std::string_view a, std::string_view b) const {
    if (!state_->collator) return lowercased(a).compare(lowercased(b));
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = state_->collator->compareUTF8(
        icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
        icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

std::string NameCollator::sortKey(std::string_view utf8Name) const {
    if (!state_->collator) return lowercased(utf8Name);
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8Name.data(), static_cast<std::int32_t>(utf8Name.size())));
    std::vector<std::uint8_t> key(64);
    std::int32_t length =
        state_->collator->getSortKey(name, key.data(), static_cast<std::int32_t>(key.size()));
    if (length > static_cast<std::int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = state_->collator->getSortKey(name, key.data(), length);
    }
    // The key ends with a zero byte, which `<` on strings does not need.
    if (length > 0) --length;
    return std::string(reinterpret_cast<const char*>(key.data()), static_cast<std::size_t>(length));
}

}  // namespace tarnwick::text
