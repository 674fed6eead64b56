/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * macOS declares the pseudo-terminal helpers here (Linux: <pty.h>).
 * Source: man page openpty(3) (openpty, forkpty); Apple open source, Libc include/util.h. */
#ifndef TARNWICK_CHECK_UTIL_H
#define TARNWICK_CHECK_UTIL_H
#include <_tw_begin.h>
#include <sys/ioctl.h>
#include <sys/types.h>
struct termios;
__TW_BEGIN
int openpty(int*, int*, char*, struct termios*, struct winsize*);
pid_t forkpty(int*, char*, struct termios*, struct winsize*);
__TW_END
#endif
