/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Darwin's signal numbers (SIGUSR1 30, SIGCHLD 20...) and sigset_t (a 32-bit mask).
 * Source: man pages signal(3), kill(2), sigaction(2), sigsetops(3), sigprocmask(2);
 * Apple open source, xnu bsd/sys/signal.h. */
#ifndef TARNWICK_CHECK_SIGNAL_H
#define TARNWICK_CHECK_SIGNAL_H
#include <_tw_begin.h>
#include <sys/types.h>
/* Signal numbers run from 1 to 31 and NSIG is 32, one past the highest, which makes NSIG the bound
   for a loop over every signal. */
typedef __darwin_sigset_t sigset_t;
typedef int sig_atomic_t;
#define SIGHUP 1
#define SIGINT 2
#define SIGQUIT 3
#define SIGILL 4
#define SIGTRAP 5
#define SIGABRT 6
#define SIGEMT 7
#define SIGFPE 8
#define SIGKILL 9
#define SIGBUS 10
#define SIGSEGV 11
#define SIGSYS 12
#define SIGPIPE 13
#define SIGALRM 14
#define SIGTERM 15
#define SIGURG 16
#define SIGSTOP 17
#define SIGTSTP 18
#define SIGCONT 19
#define SIGCHLD 20
#define SIGTTIN 21
#define SIGTTOU 22
#define SIGIO 23
#define SIGXCPU 24
#define SIGXFSZ 25
#define SIGVTALRM 26
#define SIGPROF 27
#define SIGWINCH 28
#define SIGINFO 29
#define SIGUSR1 30
#define SIGUSR2 31
#define NSIG 32
/* The dispositions are function-pointer casts of 0, 1 and -1, so they compare directly with what
   signal and sigaction hand back; signal returns SIG_ERR on failure. */
#define SIG_DFL ((void (*)(int))0)
#define SIG_IGN ((void (*)(int))1)
#define SIG_ERR ((void (*)(int)) - 1)
#define SIG_BLOCK 1
#define SIG_UNBLOCK 2
#define SIG_SETMASK 3
/* SA_ flags are single bits ORed into sa_flags; SA_SIGINFO selects the three-argument handler in
   the union below. */
#define SA_ONSTACK 0x0001
#define SA_RESTART 0x0002
#define SA_RESETHAND 0x0004
#define SA_NOCLDSTOP 0x0008
#define SA_NODEFER 0x0010
#define SA_NOCLDWAIT 0x0020
#define SA_SIGINFO 0x0040
union sigval {
    int sival_int;
    void* sival_ptr;
};
typedef struct __siginfo {
    int si_signo;
    int si_errno;
    int si_code;
    pid_t si_pid;
    uid_t si_uid;
    int si_status;
    void* si_addr;
    union sigval si_value;
    long si_band;
    unsigned long __pad[7];
} siginfo_t;
/* The plain handler and the three-argument action share one union, so setting one overwrites the
   other; sa_handler and sa_sigaction are macros naming its members, so those words cannot be used
   as other identifiers once this header is included. */
union __sigaction_u {
    void (*__sa_handler)(int);
    void (*__sa_sigaction)(int, struct __siginfo*, void*);
};
struct sigaction {
    union __sigaction_u __sigaction_u;
    sigset_t sa_mask;
    int sa_flags;
};
#define sa_handler __sigaction_u.__sa_handler
#define sa_sigaction __sigaction_u.__sa_sigaction
__TW_BEGIN
void (*signal(int, void (*)(int)))(int);
int raise(int);
int kill(pid_t, int);
int killpg(pid_t, int);
int sigaction(int, const struct sigaction* __TW_R, struct sigaction* __TW_R);
int sigaddset(sigset_t*, int);
int sigdelset(sigset_t*, int);
int sigemptyset(sigset_t*);
int sigfillset(sigset_t*);
int sigismember(const sigset_t*, int);
int sigprocmask(int, const sigset_t* __TW_R, sigset_t* __TW_R);
int pthread_kill(pthread_t, int);
__TW_END
#endif
