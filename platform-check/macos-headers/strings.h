/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man page strcasecmp(3); Apple open source, Libc include/strings.h. */
#ifndef TARNWICK_CHECK_STRINGS_H
#define TARNWICK_CHECK_STRINGS_H
#include <_tw_begin.h>
#include <stddef.h>
__TW_BEGIN
int strcasecmp(const char*, const char*);
int strncasecmp(const char*, const char*, size_t);
__TW_END
#endif
