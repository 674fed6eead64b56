/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: Apple open source, xnu bsd/sys/param.h (MAXPATHLEN is PATH_MAX, 1024). */
#ifndef TARNWICK_CHECK_SYS_PARAM_H
#define TARNWICK_CHECK_SYS_PARAM_H
#include <limits.h>
#include <sys/types.h>
#define MAXPATHLEN PATH_MAX
#define MAXSYMLINKS 32
#define MAXHOSTNAMELEN 256
#define MAXCOMLEN 16
#define NBBY 8
#endif
