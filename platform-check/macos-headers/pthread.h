/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man pages pthread(3), pthread_mutex_init(3), pthread_cond_wait(3),
 * pthread_once(3), pthread_key_create(3), pthread_threadid_np; Apple open source,
 * libpthread include/pthread/pthread.h (initialiser signatures). */
#ifndef TARNWICK_CHECK_PTHREAD_H
#define TARNWICK_CHECK_PTHREAD_H
#include <_tw_begin.h>
#include <sched.h>
#include <sys/types.h>
#include <time.h>
/* Each static initialiser is a signature word followed by a braced zero, so it only compiles for a
   type laid out as a signature then an aggregate; an object set this way carries its signature
   without any init call. */
#define _PTHREAD_MUTEX_SIG_init 0x32AAABA7
#define _PTHREAD_COND_SIG_init 0x3CB0B1BB
#define _PTHREAD_ONCE_SIG_init 0x30B1BCBA
#define _PTHREAD_RWLOCK_SIG_init 0x2DA8B3B4
/* The inner { 0 } zero-fills the whole opaque area, since members not named in a brace initialiser
   are zero-initialised. */
#define PTHREAD_MUTEX_INITIALIZER  \
    {                              \
        _PTHREAD_MUTEX_SIG_init, { \
            0                      \
        }                          \
    }
#define PTHREAD_COND_INITIALIZER  \
    {                             \
        _PTHREAD_COND_SIG_init, { \
            0                     \
        }                         \
    }
#define PTHREAD_ONCE_INIT         \
    {                             \
        _PTHREAD_ONCE_SIG_init, { \
            0                     \
        }                         \
    }
#define PTHREAD_RWLOCK_INITIALIZER  \
    {                               \
        _PTHREAD_RWLOCK_SIG_init, { \
            0                       \
        }                           \
    }
/* Mutex types for pthread_mutexattr_settype; DEFAULT equals NORMAL here, so a default mutex has
   neither error checking nor recursion. */
#define PTHREAD_MUTEX_NORMAL 0
#define PTHREAD_MUTEX_ERRORCHECK 1
#define PTHREAD_MUTEX_RECURSIVE 2
#define PTHREAD_MUTEX_DEFAULT PTHREAD_MUTEX_NORMAL
/* Detach states for pthread_attr_setdetachstate start at 1, so a zeroed int is neither; for cancel
   state below, DISABLE is 0, so a zeroed state means disabled. */
#define PTHREAD_CREATE_JOINABLE 1
#define PTHREAD_CREATE_DETACHED 2
#define PTHREAD_CANCEL_ENABLE 0x01
#define PTHREAD_CANCEL_DISABLE 0x00
__TW_BEGIN
int pthread_attr_destroy(pthread_attr_t*);
int pthread_attr_init(pthread_attr_t*);
int pthread_attr_setdetachstate(pthread_attr_t*, int);
int pthread_attr_setstacksize(pthread_attr_t*, size_t);
int pthread_cond_broadcast(pthread_cond_t*);
int pthread_cond_destroy(pthread_cond_t*);
int pthread_cond_init(pthread_cond_t* __TW_R, const pthread_condattr_t* __TW_R);
int pthread_cond_signal(pthread_cond_t*);
int pthread_cond_timedwait(pthread_cond_t* __TW_R, pthread_mutex_t* __TW_R,
                           const struct timespec* __TW_R);
int pthread_cond_wait(pthread_cond_t* __TW_R, pthread_mutex_t* __TW_R);
int pthread_create(pthread_t* __TW_R, const pthread_attr_t* __TW_R, void* (*)(void*), void* __TW_R);
int pthread_detach(pthread_t);
int pthread_equal(pthread_t, pthread_t);
/* pthread_exit is marked noreturn so the compiler accepts paths ending in it without a return
   value and warns about code after it. */
void pthread_exit(void*) __attribute__((__noreturn__));
void* pthread_getspecific(pthread_key_t);
int pthread_join(pthread_t, void**);
int pthread_key_create(pthread_key_t*, void (*)(void*));
int pthread_key_delete(pthread_key_t);
int pthread_mutex_destroy(pthread_mutex_t*);
int pthread_mutex_init(pthread_mutex_t* __TW_R, const pthread_mutexattr_t* __TW_R);
int pthread_mutex_lock(pthread_mutex_t*);
int pthread_mutex_trylock(pthread_mutex_t*);
int pthread_mutex_unlock(pthread_mutex_t*);
int pthread_mutexattr_destroy(pthread_mutexattr_t*);
int pthread_mutexattr_init(pthread_mutexattr_t*);
int pthread_mutexattr_settype(pthread_mutexattr_t*, int);
/* pthread_once takes a pthread_once_t set with PTHREAD_ONCE_INIT; its routine takes no argument
   and returns nothing. */
int pthread_once(pthread_once_t*, void (*)(void));
int pthread_rwlock_destroy(pthread_rwlock_t*);
int pthread_rwlock_init(pthread_rwlock_t* __TW_R, const pthread_rwlockattr_t* __TW_R);
int pthread_rwlock_rdlock(pthread_rwlock_t*);
int pthread_rwlock_tryrdlock(pthread_rwlock_t*);
int pthread_rwlock_trywrlock(pthread_rwlock_t*);
int pthread_rwlock_unlock(pthread_rwlock_t*);
int pthread_rwlock_wrlock(pthread_rwlock_t*);
pthread_t pthread_self(void);
int pthread_setcancelstate(int, int*);
int pthread_setspecific(pthread_key_t, const void*);
/* pthread_sigmask takes __darwin_sigset_t directly, so this header need not include signal.h for
   sigset_t. */
int pthread_sigmask(int, const __darwin_sigset_t*, __darwin_sigset_t*);
/* pthread_threadid_np fills a 64-bit id through its pointer; pthread_setname_np takes only a name
   and no thread argument, so it acts on the calling thread. */
int pthread_threadid_np(pthread_t, __uint64_t*);
int pthread_setname_np(const char*);
__TW_END
#endif
