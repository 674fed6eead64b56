/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * GoogleTest's headers use the POSIX regular expressions on macOS.
 * Source: man page regex(3) (regcomp, regexec, regerror, regfree, the REG_ flags);
 * Apple open source, Libc include/_regex.h (regex_t, regmatch_t, flag values). */
#ifndef TARNWICK_CHECK_REGEX_H
#define TARNWICK_CHECK_REGEX_H
#include <_tw_begin.h>
#include <sys/types.h>
typedef __darwin_off_t regoff_t;
typedef struct {
    int re_magic;
    size_t re_nsub;
    const char* re_endp;
    struct re_guts* re_g;
} regex_t;
typedef struct {
    regoff_t rm_so;
    regoff_t rm_eo;
} regmatch_t;
#define REG_BASIC 0000
#define REG_EXTENDED 0001
#define REG_ICASE 0002
#define REG_NOSUB 0004
#define REG_NEWLINE 0010
#define REG_NOMATCH 1
#define REG_NOTBOL 00001
#define REG_NOTEOL 00002
__TW_BEGIN
int regcomp(regex_t* __TW_R, const char* __TW_R, int);
size_t regerror(int, const regex_t* __TW_R, char* __TW_R, size_t);
int regexec(const regex_t* __TW_R, const char* __TW_R, size_t, regmatch_t*, int);
void regfree(regex_t*);
__TW_END
#endif
