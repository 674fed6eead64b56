/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * ru_maxrss counts bytes on macOS (kilobytes on Linux).
 * Source: man pages getrusage(2) and getrlimit(2); Apple open source, xnu
 * bsd/sys/resource.h (field order, RUSAGE_ and RLIMIT_ values). */
#ifndef TARNWICK_CHECK_SYS_RESOURCE_H
#define TARNWICK_CHECK_SYS_RESOURCE_H
#include <_tw_begin.h>
#include <sys/time.h>
#include <sys/types.h>
#define RUSAGE_SELF 0
#define RUSAGE_CHILDREN (-1)
struct rusage {
    struct timeval ru_utime;
    struct timeval ru_stime;
    long ru_maxrss;
    long ru_ixrss;
    long ru_idrss;
    long ru_isrss;
    long ru_minflt;
    long ru_majflt;
    long ru_nswap;
    long ru_inblock;
    long ru_oublock;
    long ru_msgsnd;
    long ru_msgrcv;
    long ru_nsignals;
    long ru_nvcsw;
    long ru_nivcsw;
};
typedef __uint64_t rlim_t;
struct rlimit {
    rlim_t rlim_cur;
    rlim_t rlim_max;
};
#define RLIM_INFINITY (((__uint64_t)1 << 63) - 1)
#define RLIMIT_CPU 0
#define RLIMIT_FSIZE 1
#define RLIMIT_DATA 2
#define RLIMIT_STACK 3
#define RLIMIT_CORE 4
#define RLIMIT_AS 5
#define RLIMIT_NOFILE 8
__TW_BEGIN
int getrusage(int, struct rusage*);
int getrlimit(int, struct rlimit*);
int setrlimit(int, const struct rlimit*);
__TW_END
#endif
