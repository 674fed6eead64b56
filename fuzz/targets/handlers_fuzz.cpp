// The LaunchServices handler preferences: any bytes, each entry checked
// against a vendor domain as the orphan scan does.
#include <cstdint>
#include <span>

#include "core/orphans/LaunchServicesTraces.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto handlers = tarnwick::OrphanScanner::parseLaunchServicesHandlers(
        std::span<const std::uint8_t>(data, size));
    for (const auto& entry : handlers.entries) {
        (void)tarnwick::OrphanScanner::isDeadHandlerEntry(entry, "com.example");
        (void)entry["LSHandlerContentType"].string();
        (void)entry["LSHandlerURLScheme"].string();
    }
    return 0;
}
