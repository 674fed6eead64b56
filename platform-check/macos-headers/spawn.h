/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Apple's extensions: POSIX_SPAWN_CLOEXEC_DEFAULT (every descriptor not named by
 * a file action is closed in the child) and posix_spawn_file_actions_addinherit_np.
 * Source: man pages posix_spawn(2), posix_spawnattr_setflags(3),
 * posix_spawn_file_actions_addclose(3) (addinherit_np, addchdir_np); Apple open source,
 * xnu bsd/sys/spawn.h (flag values) and Libc include/spawn.h. */
#ifndef TARNWICK_CHECK_SPAWN_H
#define TARNWICK_CHECK_SPAWN_H
#include <_tw_begin.h>
#include <signal.h>
#include <sys/types.h>
typedef void* posix_spawnattr_t;
typedef void* posix_spawn_file_actions_t;
#define POSIX_SPAWN_RESETIDS 0x0001
#define POSIX_SPAWN_SETPGROUP 0x0002
#define POSIX_SPAWN_SETSIGDEF 0x0004
#define POSIX_SPAWN_SETSIGMASK 0x0008
#define POSIX_SPAWN_SETEXEC 0x0040
#define POSIX_SPAWN_START_SUSPENDED 0x0080
#define POSIX_SPAWN_SETSID 0x0400
#define POSIX_SPAWN_CLOEXEC_DEFAULT 0x4000
__TW_BEGIN
int posix_spawn(pid_t* __TW_R, const char* __TW_R, const posix_spawn_file_actions_t*,
                const posix_spawnattr_t* __TW_R, char* const*, char* const*);
int posix_spawnp(pid_t* __TW_R, const char* __TW_R, const posix_spawn_file_actions_t*,
                 const posix_spawnattr_t* __TW_R, char* const*, char* const*);
int posix_spawn_file_actions_addclose(posix_spawn_file_actions_t*, int);
int posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t*, int, int);
int posix_spawn_file_actions_addopen(posix_spawn_file_actions_t* __TW_R, int, const char* __TW_R,
                                     int, mode_t);
int posix_spawn_file_actions_addinherit_np(posix_spawn_file_actions_t*, int);
int posix_spawn_file_actions_addchdir_np(posix_spawn_file_actions_t* __TW_R, const char* __TW_R);
int posix_spawn_file_actions_destroy(posix_spawn_file_actions_t*);
int posix_spawn_file_actions_init(posix_spawn_file_actions_t*);
int posix_spawnattr_destroy(posix_spawnattr_t*);
int posix_spawnattr_init(posix_spawnattr_t*);
int posix_spawnattr_setflags(posix_spawnattr_t*, short);
int posix_spawnattr_setpgroup(posix_spawnattr_t*, pid_t);
int posix_spawnattr_setsigdefault(posix_spawnattr_t* __TW_R, const sigset_t* __TW_R);
int posix_spawnattr_setsigmask(posix_spawnattr_t* __TW_R, const sigset_t* __TW_R);
__TW_END
#endif
