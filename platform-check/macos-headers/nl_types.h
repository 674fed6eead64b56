/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man pages catopen(3), catgets(3); Apple open source, Libc include/nl_types.h. */
#ifndef TARNWICK_CHECK_NL_TYPES_H
#define TARNWICK_CHECK_NL_TYPES_H
#include <_tw_begin.h>
#define NL_SETD 1
#define NL_CAT_LOCALE 1
typedef struct __nl_cat_d* nl_catd;
typedef int nl_item;
__TW_BEGIN
nl_catd catopen(const char*, int);
char* catgets(nl_catd, int, int, const char*);
int catclose(nl_catd);
__TW_END
#endif
