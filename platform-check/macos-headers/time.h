/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man pages time(3), clock_gettime(3), nanosleep(2), strftime(3), localtime(3);
 * Apple open source, Libc include/time.h (clockid_t values). */
#ifndef TARNWICK_CHECK_TIME_H
#define TARNWICK_CHECK_TIME_H
#include <_tw_begin.h>
#include <stddef.h>
#include <sys/_types.h>
#ifndef _TW_TIME_T
#define _TW_TIME_T
/* Declares Darwin's C time types, clocks and calls. time_t, clock_t and struct timespec sit behind
   the _TW_TIME_T and _TW_TIMESPEC guards, so any other definition guarded by the same names is
   made only once. clockid_t is an enum whose values are neither in order nor contiguous, and the
   CLOCK_ macros name its enumerators. The locale-taking time calls come from xlocale.h, included
   at the end. */
typedef __darwin_time_t time_t;
typedef __darwin_clock_t clock_t;
#endif
#ifndef _TW_TIMESPEC
#define _TW_TIMESPEC
struct timespec {
    __darwin_time_t tv_sec;
    long tv_nsec;
};
#endif
/* tm_gmtoff and tm_zone follow the standard fields, so code can read the zone offset in seconds
   and the zone abbreviation directly from a filled struct tm. */
struct tm {
    int tm_sec;
    int tm_min;
    int tm_hour;
    int tm_mday;
    int tm_mon;
    int tm_year;
    int tm_wday;
    int tm_yday;
    int tm_isdst;
    long tm_gmtoff;
    char* tm_zone;
};
/* clock() counts at this rate, so dividing its result by 1000000 gives seconds: 2500000 ticks is
   2.5 s. */
#define CLOCKS_PER_SEC 1000000
#define TIME_UTC 1
typedef enum {
    _CLOCK_REALTIME = 0,
    _CLOCK_MONOTONIC = 6,
    _CLOCK_MONOTONIC_RAW = 4,
    _CLOCK_MONOTONIC_RAW_APPROX = 5,
    _CLOCK_UPTIME_RAW = 8,
    _CLOCK_UPTIME_RAW_APPROX = 9,
    _CLOCK_PROCESS_CPUTIME_ID = 12,
    _CLOCK_THREAD_CPUTIME_ID = 16
} clockid_t;
#define CLOCK_REALTIME _CLOCK_REALTIME
#define CLOCK_MONOTONIC _CLOCK_MONOTONIC
#define CLOCK_MONOTONIC_RAW _CLOCK_MONOTONIC_RAW
#define CLOCK_UPTIME_RAW _CLOCK_UPTIME_RAW
#define CLOCK_PROCESS_CPUTIME_ID _CLOCK_PROCESS_CPUTIME_ID
#define CLOCK_THREAD_CPUTIME_ID _CLOCK_THREAD_CPUTIME_ID
__TW_BEGIN
char* asctime(const struct tm*);
clock_t clock(void);
char* ctime(const time_t*);
double difftime(time_t, time_t);
struct tm* gmtime(const time_t*);
struct tm* gmtime_r(const time_t* __TW_R, struct tm* __TW_R);
struct tm* localtime(const time_t*);
struct tm* localtime_r(const time_t* __TW_R, struct tm* __TW_R);
time_t mktime(struct tm*);
time_t timegm(struct tm*);
size_t strftime(char* __TW_R, size_t, const char* __TW_R, const struct tm* __TW_R);
char* strptime(const char* __TW_R, const char* __TW_R, struct tm* __TW_R);
time_t time(time_t*);
void tzset(void);
int nanosleep(const struct timespec*, struct timespec*);
int clock_getres(clockid_t, struct timespec*);
int clock_gettime(clockid_t, struct timespec*);
/* Returns the clock reading as one nanosecond count instead of filling a timespec, so 1 s and 5 ns
   read as 1000000005. */
__uint64_t clock_gettime_nsec_np(clockid_t);
int clock_settime(clockid_t, const struct timespec*);
int timespec_get(struct timespec*, int);
__TW_END
#include <xlocale.h>
#endif
