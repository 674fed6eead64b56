/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * The _l variants of the C library that take an explicit locale.
 * Source: man pages xlocale(3), newlocale(3), querylocale(3), printf_l(3), strtol_l(3),
 * ctype_l(3); Apple open source, Libc include/xlocale.h and include/xlocale/_*.h. */
#ifndef TARNWICK_CHECK_XLOCALE_H
#define TARNWICK_CHECK_XLOCALE_H
#include <_tw_begin.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/_types.h>
/* Declares the xlocale interface. locale_t objects are made by newlocale or duplocale and released
   with freelocale, uselocale sets the locale of the calling thread, and the _l forms of C library
   calls take a locale argument instead of reading the current one. locale_t points to an
   incomplete struct, so callers handle it only through these calls. FILE, struct tm and struct
   lconv are only forward-declared, so time.h and wchar.h can include this header at their ends. */
typedef struct _xlocale* locale_t;
struct lconv;
struct tm;
typedef struct __sFILE FILE;
/* LC_ALL_MASK is written before its parts are defined. This works because macros expand where they
   are used, by which point all six masks exist, giving 1|2|4|8|16|32 = 0x3f. */
#define LC_ALL_MASK                                                                            \
    (LC_COLLATE_MASK | LC_CTYPE_MASK | LC_MESSAGES_MASK | LC_MONETARY_MASK | LC_NUMERIC_MASK | \
     LC_TIME_MASK)
#define LC_COLLATE_MASK (1 << 0)
#define LC_CTYPE_MASK (1 << 1)
#define LC_MESSAGES_MASK (1 << 2)
#define LC_MONETARY_MASK (1 << 3)
#define LC_NUMERIC_MASK (1 << 4)
#define LC_TIME_MASK (1 << 5)
/* Passing LC_GLOBAL_LOCALE, the pointer value -1, to uselocale makes the thread follow the global
   locale again; uselocale(NULL) only returns the current locale without changing it. LC_C_LOCALE
   is a null locale_t, which the _l calls take as the C locale. */
#define LC_GLOBAL_LOCALE ((locale_t)-1)
#define LC_C_LOCALE ((locale_t)NULL)
__TW_BEGIN
locale_t duplocale(locale_t);
int freelocale(locale_t);
struct lconv* localeconv_l(locale_t);
/* The categories in the mask come from the named locale and the rest from the base, so
   newlocale(LC_NUMERIC_MASK, "C", base) yields base with C number formatting. A successful call
   may reuse base, so it must not be freed or used afterwards. */
locale_t newlocale(int, const char*, locale_t);
const char* querylocale(int, locale_t);
locale_t uselocale(locale_t);
int ___mb_cur_max_l(locale_t);
/* MB_CUR_MAX_L casts the int from ___mb_cur_max_l to size_t, so it compares with byte counts the
   way MB_CUR_MAX does. It gives the most bytes one character can take in that locale. */
#define MB_CUR_MAX_L(x) ((size_t)___mb_cur_max_l(x))
/* stdlib */
double atof_l(const char*, locale_t);
double strtod_l(const char* __TW_R, char** __TW_R, locale_t);
float strtof_l(const char* __TW_R, char** __TW_R, locale_t);
long double strtold_l(const char* __TW_R, char** __TW_R, locale_t);
long strtol_l(const char* __TW_R, char** __TW_R, int, locale_t);
long long strtoll_l(const char* __TW_R, char** __TW_R, int, locale_t);
unsigned long strtoul_l(const char* __TW_R, char** __TW_R, int, locale_t);
unsigned long long strtoull_l(const char* __TW_R, char** __TW_R, int, locale_t);
int mblen_l(const char*, size_t, locale_t);
size_t mbstowcs_l(wchar_t* __TW_R, const char* __TW_R, size_t, locale_t);
int mbtowc_l(wchar_t* __TW_R, const char* __TW_R, size_t, locale_t);
size_t wcstombs_l(char* __TW_R, const wchar_t* __TW_R, size_t, locale_t);
int wctomb_l(char*, wchar_t, locale_t);
/* stdio */
int fprintf_l(FILE* __TW_R, locale_t, const char* __TW_R, ...);
int printf_l(locale_t, const char* __TW_R, ...);
int snprintf_l(char* __TW_R, size_t, locale_t, const char* __TW_R, ...);
int sprintf_l(char* __TW_R, locale_t, const char* __TW_R, ...);
int sscanf_l(const char* __TW_R, locale_t, const char* __TW_R, ...);
/* The asprintf forms allocate the output buffer themselves and store it through the first
   argument, and the caller frees it. */
int asprintf_l(char** __TW_R, locale_t, const char* __TW_R, ...);
int vasprintf_l(char** __TW_R, locale_t, const char* __TW_R, va_list);
int vsnprintf_l(char* __TW_R, size_t, locale_t, const char* __TW_R, va_list);
int vsscanf_l(const char* __TW_R, locale_t, const char* __TW_R, va_list);
/* string */
int strcoll_l(const char*, const char*, locale_t);
size_t strxfrm_l(char* __TW_R, const char* __TW_R, size_t, locale_t);
int strcasecmp_l(const char*, const char*, locale_t);
int strncasecmp_l(const char*, const char*, size_t, locale_t);
/* ctype */
int isalnum_l(int, locale_t);
int isalpha_l(int, locale_t);
int isblank_l(int, locale_t);
int iscntrl_l(int, locale_t);
int isdigit_l(int, locale_t);
int isgraph_l(int, locale_t);
int islower_l(int, locale_t);
int isprint_l(int, locale_t);
int ispunct_l(int, locale_t);
int isspace_l(int, locale_t);
int isupper_l(int, locale_t);
int isxdigit_l(int, locale_t);
int tolower_l(int, locale_t);
int toupper_l(int, locale_t);
/* wctype and wchar */
int iswalnum_l(__darwin_wint_t, locale_t);
int iswalpha_l(__darwin_wint_t, locale_t);
int iswblank_l(__darwin_wint_t, locale_t);
int iswcntrl_l(__darwin_wint_t, locale_t);
int iswdigit_l(__darwin_wint_t, locale_t);
int iswgraph_l(__darwin_wint_t, locale_t);
int iswlower_l(__darwin_wint_t, locale_t);
int iswprint_l(__darwin_wint_t, locale_t);
int iswpunct_l(__darwin_wint_t, locale_t);
int iswspace_l(__darwin_wint_t, locale_t);
int iswupper_l(__darwin_wint_t, locale_t);
int iswxdigit_l(__darwin_wint_t, locale_t);
__darwin_wint_t towlower_l(__darwin_wint_t, locale_t);
__darwin_wint_t towupper_l(__darwin_wint_t, locale_t);
__darwin_wint_t btowc_l(int, locale_t);
int wctob_l(__darwin_wint_t, locale_t);
size_t mbrlen_l(const char* __TW_R, size_t, __darwin_mbstate_t* __TW_R, locale_t);
size_t mbrtowc_l(wchar_t* __TW_R, const char* __TW_R, size_t, __darwin_mbstate_t* __TW_R, locale_t);
size_t mbsrtowcs_l(wchar_t* __TW_R, const char** __TW_R, size_t, __darwin_mbstate_t* __TW_R,
                   locale_t);
size_t mbsnrtowcs_l(wchar_t* __TW_R, const char** __TW_R, size_t, size_t,
                    __darwin_mbstate_t* __TW_R, locale_t);
size_t wcrtomb_l(char* __TW_R, wchar_t, __darwin_mbstate_t* __TW_R, locale_t);
size_t wcsrtombs_l(char* __TW_R, const wchar_t** __TW_R, size_t, __darwin_mbstate_t* __TW_R,
                   locale_t);
size_t wcsnrtombs_l(char* __TW_R, const wchar_t** __TW_R, size_t, size_t,
                    __darwin_mbstate_t* __TW_R, locale_t);
int mbsinit_l(const __darwin_mbstate_t*, locale_t);
int wcscoll_l(const wchar_t*, const wchar_t*, locale_t);
size_t wcsxfrm_l(wchar_t* __TW_R, const wchar_t* __TW_R, size_t, locale_t);
/* time */
size_t strftime_l(char* __TW_R, size_t, const char* __TW_R, const struct tm* __TW_R, locale_t);
char* strptime_l(const char* __TW_R, const char* __TW_R, struct tm* __TW_R, locale_t);
__TW_END
#endif
