/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: Apple's AvailabilityMacros.h, "Availability macros" documentation. */
#ifndef TARNWICK_CHECK_AVAILABILITYMACROS_H
#define TARNWICK_CHECK_AVAILABILITYMACROS_H
#include <Availability.h>
#define MAC_OS_X_VERSION_10_6 1060
#define MAC_OS_X_VERSION_MIN_REQUIRED __MAC_OS_X_VERSION_MIN_REQUIRED
#define MAC_OS_X_VERSION_MAX_ALLOWED __MAC_OS_X_VERSION_MAX_ALLOWED
#endif
