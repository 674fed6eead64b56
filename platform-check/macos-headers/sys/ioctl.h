/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man pages ioctl(2) and tty(4) (TIOCGWINSZ, struct winsize), and Apple open
 * source, xnu bsd/sys/ttycom.h (TIOCGWINSZ is _IOR('t', 104, struct winsize)). */
#ifndef TARNWICK_CHECK_SYS_IOCTL_H
#define TARNWICK_CHECK_SYS_IOCTL_H
#include <_tw_begin.h>
struct winsize {
    unsigned short ws_row;
    unsigned short ws_col;
    unsigned short ws_xpixel;
    unsigned short ws_ypixel;
};
#define TIOCGWINSZ 0x40087468UL
__TW_BEGIN
int ioctl(int, unsigned long, ...);
__TW_END
#endif
