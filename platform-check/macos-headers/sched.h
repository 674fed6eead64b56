/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man page sched_yield(2); Apple open source, libpthread include/sched.h. */
#ifndef TARNWICK_CHECK_SCHED_H
#define TARNWICK_CHECK_SCHED_H
#include <_tw_begin.h>
struct sched_param {
    int sched_priority;
    char __opaque[4];
};
__TW_BEGIN
int sched_yield(void);
int sched_get_priority_min(int);
int sched_get_priority_max(int);
__TW_END
#endif
