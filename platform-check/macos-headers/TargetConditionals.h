/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * What an arm64 macOS build sees.
 * Source: Apple's TargetConditionals.h as documented in "TargetConditionals"
 * (developer.apple.com/documentation/kernel/targetconditionals_h). */
#ifndef TARNWICK_CHECK_TARGETCONDITIONALS_H
#define TARNWICK_CHECK_TARGETCONDITIONALS_H
#define TARGET_OS_MAC 1
#define TARGET_OS_OSX 1
#define TARGET_OS_IPHONE 0
#define TARGET_OS_IOS 0
#define TARGET_OS_TV 0
#define TARGET_OS_WATCH 0
#define TARGET_OS_SIMULATOR 0
#define TARGET_OS_EMBEDDED 0
#define TARGET_OS_MACCATALYST 0
#define TARGET_CPU_ARM64 1
#define TARGET_CPU_X86_64 0
#define TARGET_RT_LITTLE_ENDIAN 1
#define TARGET_RT_64_BIT 1
#endif
