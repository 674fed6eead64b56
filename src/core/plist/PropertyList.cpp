#include "core/plist/PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <variant>

#include "core/plist/PlistBounds.h"
#include "core/system/PathUtilities.h"
#include "platform/PlistFromMemory.h"
#include "platform/RegularFile.h"

namespace tarnwick {

namespace {
// libplist takes exactly this header as the binary format; anything else is parsed as XML.
constexpr std::string_view kBinaryMagic = "bplist00";

plist_t raw(void* node) {
    return static_cast<plist_t>(node);
}
plist_type typeOf(void* node) {
    return node ? plist_get_node_type(raw(node)) : PLIST_NONE;
}
}  // namespace

bool PlistNode::isDictionary() const {
    return typeOf(node_) == PLIST_DICT;
}
bool PlistNode::isArray() const {
    return typeOf(node_) == PLIST_ARRAY;
}
bool PlistNode::isString() const {
    return typeOf(node_) == PLIST_STRING;
}

PlistNode PlistNode::operator[](const char* key) const {
    if (!isDictionary()) return PlistNode();
    return PlistNode(plist_dict_get_item(raw(node_), key));
}

std::size_t PlistNode::size() const {
    if (isDictionary()) return plist_dict_get_size(raw(node_));
    if (isArray()) return plist_array_get_size(raw(node_));
    return 0;
}

std::optional<std::string> PlistNode::string() const {
    if (!isString()) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(raw(node_), &length);
    if (!text) return std::string();
    return std::string(text, length);
}

std::vector<PlistNode> PlistNode::arrayItems() const {
    std::vector<PlistNode> items;
    if (!isArray()) return items;
    const std::uint32_t count = plist_array_get_size(raw(node_));
    items.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        items.emplace_back(plist_array_get_item(raw(node_), i));
    return items;
}

std::optional<std::vector<std::string>> PlistNode::stringArray() const {
    if (!isArray()) return std::nullopt;
    std::vector<std::string> values;
    for (const PlistNode& item : arrayItems()) {
        auto text = item.string();
        if (!text) return std::nullopt;
        values.push_back(std::move(*text));
    }
    return values;
}

void PropertyList::Deleter::operator()(void* node) const {
    plist_free(raw(node));
}

std::vector<std::uint8_t> PropertyList::binaryArrayOf(const std::vector<PlistNode>& items) {
    std::vector<TrimmedItem> whole;
    for (const PlistNode& item : items) whole.push_back({item, {}});
    return binaryArrayOf(whole);
}

std::vector<std::uint8_t> PropertyList::binaryArrayOf(const std::vector<TrimmedItem>& items) {
    plist_t array = plist_new_array();
    for (const auto& [item, droppedKeys] : items) {
        if (!item.exists()) continue;
        plist_t copy = plist_copy(raw(item.node_));
        if (plist_get_node_type(copy) == PLIST_DICT)
            for (const std::string& key : droppedKeys)
                if (plist_dict_get_item(copy, key.c_str()))
                    plist_dict_remove_item(copy, key.c_str());
        plist_array_append_item(array, copy);
    }
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(array, &bytes, &length);
    std::vector<std::uint8_t> result(bytes, bytes + (bytes ? length : 0));
    std::free(bytes);
    plist_free(array);
    return result;
}

std::optional<PropertyList> PropertyList::parse(std::span<const std::uint8_t> bytes,
                                                const PlistLimits& limits) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                 limits);
}

std::optional<PropertyList> PropertyList::parse(std::string_view bytes, const PlistLimits& limits) {
    if (bytes.empty() || bytes.size() > limits.maxBytes ||
        bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    const bool binary = bytes.starts_with(kBinaryMagic);
    if (binary ? !PlistBounds::binaryWithinLimits(bytes, limits)
               : !PlistBounds::xmlWithinLimits(bytes, limits))
        return std::nullopt;
    plist_t node = nullptr;
    platform::plistFromMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &node);
    if (!node) return std::nullopt;
    PropertyList list;
    list.root_.reset(node);
    return list;
}

std::optional<PropertyList> PropertyList::readFile(const std::string& path,
                                                   const PlistLimits& limits) {
    auto bytes = platform::readRegularFile(path, limits.maxBytes);
    if (auto* content = std::get_if<std::string>(&bytes)) return parse(*content, limits);
    return std::nullopt;
}

std::optional<PropertyList> PropertyList::readFile(const Host& host, const std::string& path,
                                                   const PlistLimits& limits) {
    if (!PathUtilities::liesInsideHost(host, path)) return std::nullopt;
    return readFile(path, limits);
}

}  // namespace tarnwick
