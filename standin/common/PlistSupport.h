#pragma once

#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace tarnwick::standin {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
// An owned libplist node.
using PlistHandle = std::unique_ptr<void, PlistFree>;

enum class PlistFormat { xml, binary };

// The serialized bytes of `node`.
inline std::string serializePlist(plist_t node, PlistFormat format) {
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::xml)
        plist_to_xml(node, &bytes, &length);
    else
        plist_to_bin(node, &bytes, &length);
    std::string result(bytes ? bytes : "", bytes ? length : 0);
    std::free(bytes);
    return result;
}

// A property list parsed from binary or XML bytes; null when they are no property list.
inline PlistHandle parsePlist(std::string_view bytes) {
    plist_t node = nullptr;
    if (!bytes.empty()) plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
    return PlistHandle(node);
}

// The text of a string node, or empty when `node` is not a string.
inline std::string plistString(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? std::string(text, length) : std::string();
}

inline bool isPlistString(plist_t node) {
    return node && plist_get_node_type(node) == PLIST_STRING;
}

}  // namespace tarnwick::standin
