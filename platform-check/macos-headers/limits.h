/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * The compiler's own <limits.h> supplies the integer limits; this adds Darwin's.
 * Source: man page limits(5)... and Apple open source, xnu bsd/sys/syslimits.h
 * (PATH_MAX is 1024 on macOS, NAME_MAX 255). */
#ifndef TARNWICK_CHECK_LIMITS_H
#define TARNWICK_CHECK_LIMITS_H
#include_next <limits.h> /* the compiler's: CHAR_BIT, INT_MAX... */
#include <sys/syslimits.h>
#define MB_LEN_MAX 6
#define SSIZE_MAX 9223372036854775807L
#define _POSIX_PATH_MAX 256
#endif
