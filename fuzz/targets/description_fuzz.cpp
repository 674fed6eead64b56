// The simulated Mac's description reader: any JSON text is checked without
// building anything.
#include <cstdint>
#include <nlohmann/json.hpp>

#include "standin/builder/SimulatedMacBuilder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto description = nlohmann::json::parse(data, data + size, nullptr, false);
    if (description.is_discarded()) return 0;
    (void)tarnwick::standin::validateDescription(description);
    return 0;
}
