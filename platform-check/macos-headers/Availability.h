/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * The deployment target as an arm64 macOS 14 build sees it (the compiler passes
 * __ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__ for --target=arm64-apple-macos14).
 * Source: Apple's Availability.h as documented in "Availability macros"
 * (developer.apple.com/documentation/swift/marking-api-availability-in-objective-c). */
#ifndef TARNWICK_CHECK_AVAILABILITY_H
#define TARNWICK_CHECK_AVAILABILITY_H
#define __MAC_10_6 1060
#define __MAC_10_15 101500
#define __MAC_11_0 110000
#define __MAC_12_0 120000
#define __MAC_13_0 130000
#define __MAC_14_0 140000
#define __MAC_OS_X_VERSION_MIN_REQUIRED __ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__
#define __MAC_OS_X_VERSION_MAX_ALLOWED __MAC_14_0
#define __API_AVAILABLE(...)
#define __API_UNAVAILABLE(...)
#define API_AVAILABLE(...)
#define API_UNAVAILABLE(...)
#endif
