#include "platform/PlatformError.h"

#include <cstring>

namespace tarnwick::platform {

PlatformError posixError(int errnoValue) {
    return PlatformError{kPosixErrorDomain, errnoValue, std::strerror(errnoValue), nullptr};
}

}  // namespace tarnwick::platform
