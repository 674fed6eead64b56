#pragma once

#include <cstddef>

namespace tarnwick {

// What one property list may cost to read. The defaults hold every real
// Info.plist, launch plist, entitlement list and tool answer with room to
// spare, and keep a hostile file to a few tens of megabytes and well under a
// second.
struct PlistLimits {
    std::size_t maxBytes = 4u << 20;         // the encoded list
    std::size_t maxDepth = 128;              // containers inside containers
    std::size_t maxObjects = 100'000;        // values produced, shared ones counted per use
    std::size_t maxPayloadBytes = 8u << 20;  // text and data produced, shared ones per use
};

}  // namespace tarnwick
