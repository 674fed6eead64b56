#pragma once

namespace tarnwick::gate {
class Effects;
class PrivilegedSteps;
}  // namespace tarnwick::gate
namespace tarnwick::testing {
struct PlatformTestPermit;  // tests of the platform layer itself (tests/support)
}  // namespace tarnwick::testing

namespace tarnwick::platform {

// What every call that changes the Mac asks for: only the gate's effects
// (core/gate) can make one, so nothing reaches the Mac except through the gate,
// which checks each change right before it passes it on.
class EffectPermit {
    EffectPermit() = default;
    friend class tarnwick::gate::Effects;
    friend class tarnwick::gate::PrivilegedSteps;
    friend struct tarnwick::testing::PlatformTestPermit;
};

}  // namespace tarnwick::platform
