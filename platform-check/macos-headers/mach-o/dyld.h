/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man page dyld(3) (_NSGetExecutablePath: copies the executable's path into buf,
 * returns 0, or -1 with *bufsize set to the size needed), and Apple open source, dyld
 * include/mach-o/dyld.h. */
#ifndef TARNWICK_CHECK_MACH_O_DYLD_H
#define TARNWICK_CHECK_MACH_O_DYLD_H
#include <_tw_begin.h>
#include <stdint.h>
__TW_BEGIN
int _NSGetExecutablePath(char* buf, uint32_t* bufsize);
__TW_END
#endif
