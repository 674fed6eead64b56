/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: Apple open source, xnu bsd/sys/proc_info.h (PROC_PIDPATHINFO_MAXSIZE). */
#ifndef TARNWICK_CHECK_SYS_PROC_INFO_H
#define TARNWICK_CHECK_SYS_PROC_INFO_H
#include <sys/param.h>
#define PROC_PIDPATHINFO_SIZE (MAXPATHLEN)
#define PROC_PIDPATHINFO_MAXSIZE (4 * MAXPATHLEN)
#define PROC_ALL_PIDS 1
#endif
