#pragma once

namespace tarnwick::gate {
class Effects;
class PrivilegedSteps;
}  // namespace tarnwick::gate

namespace tarnwick::platform {

// What every call that changes the Mac asks for: only the gate's effects
// (core/gate) can make one, so nothing reaches the Mac except through the gate,
// which checks each change right before it passes it on.
class EffectPermit {
    EffectPermit() = default;
    friend class tarnwick::gate::Effects;
    friend class tarnwick::gate::PrivilegedSteps;
};

}  // namespace tarnwick::platform
