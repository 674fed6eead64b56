// Property lists as Tarnwick reads them from bundles, launch items and
// preferences: binary or XML, any bytes at all.
#include <cstdint>
#include <span>

#include "core/plist/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto plist = tarnwick::PropertyList::parse(std::span<const std::uint8_t>(data, size));
    if (!plist) return 0;
    // Walk what a caller would: identity keys and nested arrays.
    const tarnwick::PlistNode root = plist->root();
    (void)root["CFBundleIdentifier"].string();
    (void)root["ProgramArguments"].stringArray();
    for (const auto& item : root["LSHandlers"].arrayItems())
        (void)item["LSHandlerRoleAll"].string();
    return 0;
}
