/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man pages wait(2) (waitpid, waitid, WNOWAIT), and Apple open source,
 * xnu bsd/sys/wait.h (status macros, option values). */
#ifndef TARNWICK_CHECK_SYS_WAIT_H
#define TARNWICK_CHECK_SYS_WAIT_H
#include <_tw_begin.h>
#include <signal.h>
#include <sys/types.h>
typedef enum { P_ALL, P_PID, P_PGID } idtype_t;
#define WNOHANG 0x00000001
#define WUNTRACED 0x00000002
#define WEXITED 0x00000004
#define WSTOPPED 0x00000008
#define WCONTINUED 0x00000010
#define WNOWAIT 0x00000020
#define _W_INT(w) (*(int*)&(w))
#define _WSTATUS(x) (_W_INT(x) & 0177)
#define _WSTOPPED 0177
#define WIFEXITED(x) (_WSTATUS(x) == 0)
#define WEXITSTATUS(x) ((_W_INT(x) >> 8) & 0x000000ff)
#define WIFSIGNALED(x) (_WSTATUS(x) != _WSTOPPED && _WSTATUS(x) != 0)
#define WTERMSIG(x) (_WSTATUS(x))
#define WIFSTOPPED(x) (_WSTATUS(x) == _WSTOPPED && (_W_INT(x) >> 8) != 0x13)
#define WSTOPSIG(x) (_W_INT(x) >> 8)
__TW_BEGIN
pid_t wait(int*);
pid_t waitpid(pid_t, int*, int);
int waitid(idtype_t, id_t, siginfo_t*, int);
__TW_END
#endif
