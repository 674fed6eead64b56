#include "platform/Trash.h"

namespace tarnwick::platform {

bool runningOnMac() {
    return true;
}

}  // namespace tarnwick::platform
