/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man page assert(3); Apple open source, Libc include/assert.h (__assert_rtn). */
#include <_tw_begin.h>
#undef assert
#ifdef NDEBUG
#define assert(e) ((void)0)
#else
__TW_BEGIN
void __assert_rtn(const char*, const char*, int, const char*) __attribute__((__noreturn__));
__TW_END
#define assert(e) \
    (__builtin_expect(!(e), 0) ? __assert_rtn(__func__, __FILE__, __LINE__, #e) : (void)0)
#endif
