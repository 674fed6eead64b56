#include <stdexcept>

#include "core/inspector/AppInspectorInternal.h"

namespace tarnwick::AppInspector {

NameCollator::NameCollator(const std::locale& locale) : locale_(locale) {
    ctype_ = &std::use_facet<std::ctype<wchar_t>>(locale_);
    // The "C" collation is plain byte order, which would put every upper-case
    // name before every lower-case one; case folding alone orders ASCII alphabetically.
    const std::string name = locale_.name();
    if (name != "C" && name != "POSIX") collate_ = &std::use_facet<std::collate<wchar_t>>(locale_);
}

NameCollator NameCollator::forUserLocale() {
    try {
        return NameCollator(std::locale(""));
    } catch (const std::runtime_error&) {
        return NameCollator(std::locale::classic());
    }
}

std::wstring NameCollator::sortKey(std::string_view utf8Name) const {
    std::wstring folded;
    for (char32_t c : text::decodedUTF8(utf8Name))
        folded.push_back(ctype_->tolower(static_cast<wchar_t>(c)));
    if (!collate_) return folded;
    return collate_->transform(folded.data(), folded.data() + folded.size());
}

}  // namespace tarnwick::AppInspector
