/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man page gettimeofday(2); Apple open source, xnu bsd/sys/_types/_timeval.h. */
#ifndef TARNWICK_CHECK_SYS_TIME_H
#define TARNWICK_CHECK_SYS_TIME_H
#include <_tw_begin.h>
#include <sys/types.h>
#include <time.h>
struct timeval {
    __darwin_time_t tv_sec;
    __darwin_suseconds_t tv_usec;
};
__TW_BEGIN
int gettimeofday(struct timeval* __TW_R, void* __TW_R);
__TW_END
#endif
