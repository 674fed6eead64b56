/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man page getgrent(3) (getgrnam, getgrgid and their _r forms, struct group);
 * Apple open source, Libc include/grp.h (field order). */
#ifndef TARNWICK_CHECK_GRP_H
#define TARNWICK_CHECK_GRP_H
#include <_tw_begin.h>
#include <sys/types.h>
struct group {
    char* gr_name;
    char* gr_passwd;
    gid_t gr_gid;
    char** gr_mem;
};
__TW_BEGIN
struct group* getgrgid(gid_t);
struct group* getgrnam(const char*);
int getgrgid_r(gid_t, struct group*, char*, size_t, struct group**);
int getgrnam_r(const char*, struct group*, char*, size_t, struct group**);
__TW_END
#endif
