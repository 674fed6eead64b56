#pragma once

#include <memory>
#include <string>

namespace tarnwick::platform {

inline constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";

// The platform's error object: what went wrong, in which domain, and the
// lower-level error that caused it, if any.
struct PlatformError {
    std::string domain;
    long code = 0;
    std::string description;  // localized, shown to the user
    std::shared_ptr<const PlatformError> underlying;
};

// A POSIX-domain error for an errno value, described by the system.
PlatformError posixError(int errnoValue);

}  // namespace tarnwick::platform
