#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <type_traits>

namespace tarnwick::platform {

namespace detail {
template <typename Parse>
void parseWith(Parse parse, const char* bytes, std::uint32_t length, plist_t* node) {
    if constexpr (std::is_invocable_v<Parse, const char*, std::uint32_t, plist_t*>)
        parse(bytes, length, node);
    else
        parse(bytes, length, node, nullptr);  // the format it found is not needed
}
}  // namespace detail

// libplist's plist_from_memory, whichever release provides it: 2.3 added a
// fourth parameter, and a Mac's Homebrew ships a newer libplist than Debian 12.
inline void plistFromMemory(const char* bytes, std::uint32_t length, plist_t* node) {
    detail::parseWith(&plist_from_memory, bytes, length, node);
}

}  // namespace tarnwick::platform
