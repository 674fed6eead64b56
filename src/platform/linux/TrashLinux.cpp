#include "platform/Trash.h"

namespace tarnwick::platform {

bool runningOnMac() {
    return false;
}

}  // namespace tarnwick::platform
