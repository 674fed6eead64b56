/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man page kqueue(2) (kqueue, kevent, EV_SET, the filters EVFILT_READ and
 * EVFILT_PROC with NOTE_EXIT); Apple open source, xnu bsd/sys/event.h (values, the
 * layout of struct kevent). */
#ifndef TARNWICK_CHECK_SYS_EVENT_H
#define TARNWICK_CHECK_SYS_EVENT_H
#include <_tw_begin.h>
#include <sys/types.h>
#include <time.h>
#define EVFILT_READ (-1)
#define EVFILT_WRITE (-2)
#define EVFILT_AIO (-3)
#define EVFILT_VNODE (-4)
#define EVFILT_PROC (-5)
#define EVFILT_SIGNAL (-6)
#define EVFILT_TIMER (-7)
#define EVFILT_MACHPORT (-8)
#define EVFILT_FS (-9)
#define EVFILT_USER (-10)
#define EV_ADD 0x0001
#define EV_DELETE 0x0002
#define EV_ENABLE 0x0004
#define EV_DISABLE 0x0008
#define EV_ONESHOT 0x0010
#define EV_CLEAR 0x0020
#define EV_RECEIPT 0x0040
#define EV_DISPATCH 0x0080
#define EV_ERROR 0x4000
#define EV_EOF 0x8000
#define NOTE_EXIT 0x80000000
#define NOTE_FORK 0x40000000
#define NOTE_EXEC 0x20000000
#define NOTE_EXITSTATUS 0x04000000
struct kevent {
    uintptr_t ident;
    __int16_t filter;
    __uint16_t flags;
    __uint32_t fflags;
    intptr_t data;
    void* udata;
};
#define EV_SET(kevp, a, b, c, d, e, f)    \
    do {                                  \
        struct kevent* __kevp__ = (kevp); \
        __kevp__->ident = (a);            \
        __kevp__->filter = (b);           \
        __kevp__->flags = (c);            \
        __kevp__->fflags = (d);           \
        __kevp__->data = (e);             \
        __kevp__->udata = (f);            \
    } while (0)
__TW_BEGIN
int kqueue(void);
int kevent(int, const struct kevent*, int, struct kevent*, int, const struct timespec*);
__TW_END
#endif
