/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man page getpwent(3) (getpwuid_r, getpwnam_r, struct passwd); Apple open source,
 * Libc include/pwd.h (field order). */
#ifndef TARNWICK_CHECK_PWD_H
#define TARNWICK_CHECK_PWD_H
#include <_tw_begin.h>
#include <sys/types.h>
struct passwd {
    char* pw_name;
    char* pw_passwd;
    uid_t pw_uid;
    gid_t pw_gid;
    __darwin_time_t pw_change;
    char* pw_class;
    char* pw_gecos;
    char* pw_dir;
    char* pw_shell;
    __darwin_time_t pw_expire;
};
__TW_BEGIN
struct passwd* getpwnam(const char*);
struct passwd* getpwuid(uid_t);
int getpwnam_r(const char*, struct passwd*, char*, size_t, struct passwd**);
int getpwuid_r(uid_t, struct passwd*, char*, size_t, struct passwd**);
__TW_END
#endif
