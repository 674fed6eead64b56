// codesign's entitlements output: a property list after leading text.
#include <cstdint>
#include <span>

#include "core/inspector/AppInspector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)tarnwick::AppInspector::parseEntitlementsXML(std::span<const std::uint8_t>(data, size));
    return 0;
}
