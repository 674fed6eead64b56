/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man page inttypes(3) / strtoimax(3); Apple open source, Libc include/inttypes.h. */
#ifndef TARNWICK_CHECK_INTTYPES_H
#define TARNWICK_CHECK_INTTYPES_H
#include <stdint.h>
/* Each length modifier matches the type stdint.h gives on this target: int64_t is long long, so
   PRId64 is "lld" and "%" PRId64 pastes into "%lld". */
#define PRId8 "hhd"
#define PRId16 "hd"
#define PRId32 "d"
#define PRId64 "lld"
#define PRIi64 "lli"
#define PRIu8 "hhu"
#define PRIu16 "hu"
#define PRIu32 "u"
#define PRIu64 "llu"
#define PRIx32 "x"
#define PRIx64 "llx"
#define PRIX64 "llX"
#define PRIdMAX "jd"
#define PRIuMAX "ju"
/* The PTR forms use "l" because intptr_t and uintptr_t are long and unsigned long. */
#define PRIdPTR "ld"
#define PRIuPTR "lu"
#define PRIxPTR "lx"
typedef struct {
    intmax_t quot;
    intmax_t rem;
} imaxdiv_t;
#ifdef __cplusplus
extern "C" {
#endif
/* This header does not include _tw_begin.h, so the C-linkage block is spelled out; the wide forms
   use __WCHAR_TYPE__ and need no wchar header. */
intmax_t imaxabs(intmax_t);
imaxdiv_t imaxdiv(intmax_t, intmax_t);
intmax_t strtoimax(const char* __restrict, char** __restrict, int);
uintmax_t strtoumax(const char* __restrict, char** __restrict, int);
intmax_t wcstoimax(const __WCHAR_TYPE__* __restrict, __WCHAR_TYPE__** __restrict, int);
uintmax_t wcstoumax(const __WCHAR_TYPE__* __restrict, __WCHAR_TYPE__** __restrict, int);
#ifdef __cplusplus
}
#endif
#endif
