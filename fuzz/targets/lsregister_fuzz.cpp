// `lsregister -dump` output, read one line at a time for registered paths.
#include <cstdint>
#include <string_view>

#include "core/orphans/LaunchServicesTraces.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view dump(reinterpret_cast<const char*>(data), size);
    while (!dump.empty()) {
        const auto newline = dump.find('\n');
        (void)tarnwick::OrphanScanner::registeredPathOfDumpLine(dump.substr(0, newline));
        dump = newline == std::string_view::npos ? std::string_view() : dump.substr(newline + 1);
    }
    return 0;
}
