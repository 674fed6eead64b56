#include "platform/RunningApplications.h"

namespace tarnwick::platform {

// Linux keeps no registry of running applications that answer a quit request,
// so every process is left to the signal.
bool requestApplicationTerminate(std::int32_t) {
    return false;
}

}  // namespace tarnwick::platform
