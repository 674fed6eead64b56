/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man pages wctype(3), iswalpha(3), towlower(3), wctrans(3); Apple open source,
 * Libc include/wctype.h. */
#ifndef TARNWICK_CHECK_WCTYPE_H
#define TARNWICK_CHECK_WCTYPE_H
#include <_tw_begin.h>
#include <ctype.h>
#include <sys/_types.h>
typedef __darwin_wint_t wint_t;
typedef __uint32_t wctype_t;
typedef int wctrans_t;
#ifndef WEOF
#define WEOF ((wint_t)-1)
#endif
__TW_BEGIN
int iswalnum(wint_t);
int iswalpha(wint_t);
int iswblank(wint_t);
int iswcntrl(wint_t);
int iswdigit(wint_t);
int iswgraph(wint_t);
int iswlower(wint_t);
int iswprint(wint_t);
int iswpunct(wint_t);
int iswspace(wint_t);
int iswupper(wint_t);
int iswxdigit(wint_t);
int iswctype(wint_t, wctype_t);
wint_t towctrans(wint_t, wctrans_t);
wint_t towlower(wint_t);
wint_t towupper(wint_t);
wctrans_t wctrans(const char*);
wctype_t wctype(const char*);
__TW_END
#endif
