/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man pages wcslen(3), mbrtowc(3), wcstol(3), wcsftime(3), fwide(3), wmemchr(3);
 * Apple open source, Libc include/wchar.h. */
#ifndef TARNWICK_CHECK_WCHAR_H
#define TARNWICK_CHECK_WCHAR_H
#include <_tw_begin.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/_types.h>
#include <time.h>
/* Declares the wide-character and multibyte conversion calls of Darwin's C library. mbstate_t is
   the 128-byte union from sys/_types.h. Restartable calls such as mbrtowc and wcrtomb carry
   partial-character state in it between calls, so a caller zeroes one object before the first call
   and passes that same object to each later call. The locale-taking _l forms come from xlocale.h,
   included at the end. */
typedef __darwin_mbstate_t mbstate_t;
typedef __darwin_wint_t wint_t;
/* WEOF is -1 converted to wint_t, and because wint_t is a signed int here it stays -1, apart from
   the character values the get calls return. */
#define WEOF ((wint_t)-1)
#ifndef WCHAR_MAX
/* This is taken from the compiler's __WCHAR_MAX__ only when no earlier header set it. With a
   32-bit signed wchar_t it gives 2147483647 and a WCHAR_MIN of -2147483648, written as -MAX - 1
   because the literal 2147483648 does not fit in an int. */
#define WCHAR_MAX __WCHAR_MAX__
#define WCHAR_MIN (-WCHAR_MAX - 1)
#endif
__TW_BEGIN
wint_t btowc(int);
wint_t fgetwc(FILE*);
wchar_t* fgetws(wchar_t* __TW_R, int, FILE* __TW_R);
wint_t fputwc(wchar_t, FILE*);
int fputws(const wchar_t* __TW_R, FILE* __TW_R);
int fwide(FILE*, int);
int fwprintf(FILE* __TW_R, const wchar_t* __TW_R, ...);
int fwscanf(FILE* __TW_R, const wchar_t* __TW_R, ...);
wint_t getwc(FILE*);
wint_t getwchar(void);
size_t mbrlen(const char* __TW_R, size_t, mbstate_t* __TW_R);
/* mbrtowc returns the number of bytes consumed, 0 for the null character, (size_t)-2 when the
   bytes so far form an incomplete character, and (size_t)-1 on an invalid sequence. After -2 the
   state holds the partial bytes for the next call. */
size_t mbrtowc(wchar_t* __TW_R, const char* __TW_R, size_t, mbstate_t* __TW_R);
int mbsinit(const mbstate_t*);
size_t mbsrtowcs(wchar_t* __TW_R, const char** __TW_R, size_t, mbstate_t* __TW_R);
/* The n variants stop after the given number of source units as well as at the destination limit,
   and they advance the source pointer past what they converted. */
size_t mbsnrtowcs(wchar_t* __TW_R, const char** __TW_R, size_t, size_t, mbstate_t* __TW_R);
wint_t putwc(wchar_t, FILE*);
wint_t putwchar(wchar_t);
/* Unlike snprintf, swprintf returns a negative value when the output does not fit in the given
   count of wide characters, instead of the length it would have needed. */
int swprintf(wchar_t* __TW_R, size_t, const wchar_t* __TW_R, ...);
int swscanf(const wchar_t* __TW_R, const wchar_t* __TW_R, ...);
wint_t ungetwc(wint_t, FILE*);
int vfwprintf(FILE* __TW_R, const wchar_t* __TW_R, va_list);
int vfwscanf(FILE* __TW_R, const wchar_t* __TW_R, va_list);
int vswprintf(wchar_t* __TW_R, size_t, const wchar_t* __TW_R, va_list);
int vswscanf(const wchar_t* __TW_R, const wchar_t* __TW_R, va_list);
int vwprintf(const wchar_t* __TW_R, va_list);
int vwscanf(const wchar_t* __TW_R, va_list);
size_t wcrtomb(char* __TW_R, wchar_t, mbstate_t* __TW_R);
wchar_t* wcscat(wchar_t* __TW_R, const wchar_t* __TW_R);
wchar_t* wcschr(const wchar_t*, wchar_t);
int wcscmp(const wchar_t*, const wchar_t*);
int wcscoll(const wchar_t*, const wchar_t*);
wchar_t* wcscpy(wchar_t* __TW_R, const wchar_t* __TW_R);
size_t wcscspn(const wchar_t*, const wchar_t*);
size_t wcsftime(wchar_t* __TW_R, size_t, const wchar_t* __TW_R, const struct tm* __TW_R);
size_t wcslen(const wchar_t*);
wchar_t* wcsncat(wchar_t* __TW_R, const wchar_t* __TW_R, size_t);
int wcsncmp(const wchar_t*, const wchar_t*, size_t);
wchar_t* wcsncpy(wchar_t* __TW_R, const wchar_t* __TW_R, size_t);
wchar_t* wcspbrk(const wchar_t*, const wchar_t*);
wchar_t* wcsrchr(const wchar_t*, wchar_t);
size_t wcsrtombs(char* __TW_R, const wchar_t** __TW_R, size_t, mbstate_t* __TW_R);
size_t wcsnrtombs(char* __TW_R, const wchar_t** __TW_R, size_t, size_t, mbstate_t* __TW_R);
size_t wcsspn(const wchar_t*, const wchar_t*);
wchar_t* wcsstr(const wchar_t* __TW_R, const wchar_t* __TW_R);
double wcstod(const wchar_t* __TW_R, wchar_t** __TW_R);
float wcstof(const wchar_t* __TW_R, wchar_t** __TW_R);
long double wcstold(const wchar_t* __TW_R, wchar_t** __TW_R);
wchar_t* wcstok(wchar_t* __TW_R, const wchar_t* __TW_R, wchar_t** __TW_R);
long wcstol(const wchar_t* __TW_R, wchar_t** __TW_R, int);
long long wcstoll(const wchar_t* __TW_R, wchar_t** __TW_R, int);
unsigned long wcstoul(const wchar_t* __TW_R, wchar_t** __TW_R, int);
unsigned long long wcstoull(const wchar_t* __TW_R, wchar_t** __TW_R, int);
size_t wcsxfrm(wchar_t* __TW_R, const wchar_t* __TW_R, size_t);
int wctob(wint_t);
wchar_t* wmemchr(const wchar_t*, wchar_t, size_t);
int wmemcmp(const wchar_t*, const wchar_t*, size_t);
wchar_t* wmemcpy(wchar_t* __TW_R, const wchar_t* __TW_R, size_t);
wchar_t* wmemmove(wchar_t*, const wchar_t*, size_t);
wchar_t* wmemset(wchar_t*, wchar_t, size_t);
int wprintf(const wchar_t* __TW_R, ...);
int wscanf(const wchar_t* __TW_R, ...);
__TW_END
#include <xlocale.h>
#endif
