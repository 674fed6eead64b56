/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * macOS has poll but no ppoll.
 * Source: man page poll(2); Apple open source, xnu bsd/sys/poll.h (values). */
#ifndef TARNWICK_CHECK_POLL_H
#define TARNWICK_CHECK_POLL_H
#include <_tw_begin.h>
#define POLLIN 0x0001
#define POLLPRI 0x0002
#define POLLOUT 0x0004
#define POLLRDNORM 0x0040
#define POLLERR 0x0008
#define POLLHUP 0x0010
#define POLLNVAL 0x0020
typedef unsigned int nfds_t;
struct pollfd {
    int fd;
    short events;
    short revents;
};
__TW_BEGIN
int poll(struct pollfd*, nfds_t, int);
__TW_END
#endif
