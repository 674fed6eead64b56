/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: Apple open source, xnu bsd/sys/types.h; man page types(5)
 * (developer.apple.com/library/archive/documentation/System/Conceptual/ManPages_iPhoneOS). */
#ifndef TARNWICK_CHECK_SYS_TYPES_H
#define TARNWICK_CHECK_SYS_TYPES_H
#include <stdint.h>
#include <sys/_types.h>
/* Maps the POSIX and BSD type names onto the __darwin_ and fixed-width base types from
   sys/_types.h, so their sizes follow that header. For example, off_t is 64-bit, pid_t and uid_t
   are 32-bit and mode_t is 16-bit. It then includes the pthread types, which need
   __darwin_pthread_key_t to be declared already. */
typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;
typedef unsigned long u_long;
typedef __darwin_size_t size_t;
typedef __darwin_ssize_t ssize_t;
typedef __darwin_off_t off_t;
typedef __darwin_pid_t pid_t;
typedef __darwin_uid_t uid_t;
typedef __darwin_gid_t gid_t;
typedef __darwin_id_t id_t;
typedef __darwin_mode_t mode_t;
typedef __darwin_dev_t dev_t;
/* ino_t resolves through __darwin_ino_t to a 64-bit unsigned type, the same as ino64_t and st_ino
   in struct stat. */
typedef __darwin_ino_t ino_t;
typedef __darwin_ino64_t ino64_t;
typedef __uint16_t nlink_t;
typedef __darwin_blkcnt_t blkcnt_t;
typedef __darwin_blksize_t blksize_t;
typedef __darwin_time_t time_t;
typedef __darwin_clock_t clock_t;
typedef __darwin_suseconds_t suseconds_t;
typedef __darwin_useconds_t useconds_t;
typedef __darwin_fsblkcnt_t fsblkcnt_t;
typedef __darwin_fsfilcnt_t fsfilcnt_t;
typedef __int32_t key_t;
typedef char* caddr_t;
typedef __int32_t daddr_t;
typedef __int32_t fixpt_t;
typedef __uint32_t segsz_t;
typedef __int32_t swblk_t;
typedef __darwin_socklen_t socklen_t;
#include <sys/_pthread_types.h>
#endif
