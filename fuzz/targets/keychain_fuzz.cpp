// `security dump-keychain` output: attribute blocks of any shape, quoted and
// hex-encoded values.
#include <cstdint>
#include <string_view>

#include "core/orphans/KeychainTraces.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view listing(reinterpret_cast<const char*>(data), size);
    (void)tarnwick::OrphanScanner::parseKeychainDump(listing);
    return 0;
}
