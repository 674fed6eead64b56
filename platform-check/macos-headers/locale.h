/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man pages setlocale(3), localeconv(3); Apple open source, Libc include/locale.h
 * and include/_locale.h (struct lconv field order). */
#ifndef TARNWICK_CHECK_LOCALE_H
#define TARNWICK_CHECK_LOCALE_H
#include <_tw_begin.h>
#include <stddef.h>
struct lconv {
    char* decimal_point;
    char* thousands_sep;
    char* grouping;
    char* int_curr_symbol;
    char* currency_symbol;
    char* mon_decimal_point;
    char* mon_thousands_sep;
    char* mon_grouping;
    char* positive_sign;
    char* negative_sign;
    char int_frac_digits;
    char frac_digits;
    char p_cs_precedes;
    char p_sep_by_space;
    char n_cs_precedes;
    char n_sep_by_space;
    char p_sign_posn;
    char n_sign_posn;
    char int_p_cs_precedes;
    char int_n_cs_precedes;
    char int_p_sep_by_space;
    char int_n_sep_by_space;
    char int_p_sign_posn;
    char int_n_sign_posn;
};
#define LC_ALL 0
#define LC_COLLATE 1
#define LC_CTYPE 2
#define LC_MONETARY 3
#define LC_NUMERIC 4
#define LC_TIME 5
#define LC_MESSAGES 6
__TW_BEGIN
struct lconv* localeconv(void);
char* setlocale(int, const char*);
__TW_END
#include <xlocale.h>
#endif
