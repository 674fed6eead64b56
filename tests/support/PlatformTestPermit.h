#pragma once

#include "platform/EffectPermit.h"

namespace tarnwick::testing {

// The permit for tests that exercise the platform's mutating calls directly;
// the library itself gets one only through the gate (core/gate).
struct PlatformTestPermit {
    static platform::EffectPermit make() { return {}; }
};

}  // namespace tarnwick::testing
