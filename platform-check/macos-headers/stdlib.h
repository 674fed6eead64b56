/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man pages malloc(3), strtol(3), strtod(3), exit(3), getenv(3), qsort(3), abs(3),
 * mbtowc(3), arc4random(3), realpath(3), mkstemp(3), strtol_l(3) (xlocale); Apple open source,
 * Libc include/stdlib.h. */
#ifndef TARNWICK_CHECK_STDLIB_H
#define TARNWICK_CHECK_STDLIB_H
#include <_tw_begin.h>
#include <stddef.h>
#include <sys/_types.h>
#include <sys/wait.h>
/* EXIT_SUCCESS is 0 and EXIT_FAILURE 1, the values passed to exit as the process status. */
#define EXIT_FAILURE 1
#define EXIT_SUCCESS 0
/* RAND_MAX is the largest value rand returns, 2147483647 here. */
#define RAND_MAX 0x7fffffff
/* MB_CUR_MAX is not a constant: it reads the variable __mb_cur_max declared below at run time, so
   it cannot size a static array. */
#define MB_CUR_MAX ((size_t)__mb_cur_max)
/* div_t, ldiv_t and lldiv_t hold the quotient and remainder returned by div, ldiv and lldiv, one
   struct per operand type. */
typedef struct {
    int quot;
    int rem;
} div_t;
typedef struct {
    long quot;
    long rem;
} ldiv_t;
typedef struct {
    long long quot;
    long long rem;
} lldiv_t;
__TW_BEGIN
extern int __mb_cur_max;
/* abort, exit, _Exit and quick_exit are noreturn; abs and labs are const, letting the compiler
   fold or merge repeated calls. */
void abort(void) __attribute__((__noreturn__));
int abs(int) __attribute__((__const__));
long labs(long) __attribute__((__const__));
long long llabs(long long);
div_t div(int, int);
ldiv_t ldiv(long, long);
lldiv_t lldiv(long long, long long);
int atexit(void (*)(void));
int at_quick_exit(void (*)(void));
double atof(const char*);
int atoi(const char*);
long atol(const char*);
long long atoll(const char*);
void* bsearch(const void*, const void*, size_t, size_t, int (*)(const void*, const void*));
void* calloc(size_t, size_t);
void* malloc(size_t);
void* realloc(void*, size_t);
void free(void*);
void* aligned_alloc(size_t, size_t);
int posix_memalign(void**, size_t, size_t);
void exit(int) __attribute__((__noreturn__));
void _Exit(int) __attribute__((__noreturn__));
void quick_exit(int) __attribute__((__noreturn__));
char* getenv(const char*);
int setenv(const char*, const char*, int);
int unsetenv(const char*);
int mblen(const char*, size_t);
size_t mbstowcs(wchar_t* __TW_R, const char* __TW_R, size_t);
int mbtowc(wchar_t* __TW_R, const char* __TW_R, size_t);
size_t wcstombs(char* __TW_R, const wchar_t* __TW_R, size_t);
int wctomb(char*, wchar_t);
void qsort(void*, size_t, size_t, int (*)(const void*, const void*));
int rand(void);
void srand(unsigned);
double strtod(const char* __TW_R, char** __TW_R);
float strtof(const char* __TW_R, char** __TW_R);
long double strtold(const char* __TW_R, char** __TW_R);
long strtol(const char* __TW_R, char** __TW_R, int);
long long strtoll(const char* __TW_R, char** __TW_R, int);
unsigned long strtoul(const char* __TW_R, char** __TW_R, int);
unsigned long long strtoull(const char* __TW_R, char** __TW_R, int);
int system(const char*);
char* realpath(const char* __TW_R, char* __TW_R);
/* mkstemp and mkdtemp rewrite the template string in place, which is why the parameter is not
   const. */
int mkstemp(char*);
char* mkdtemp(char*);
/* The arc4random family returns __uint32_t, so results are 32-bit whatever the width of long. */
__uint32_t arc4random(void);
void arc4random_buf(void*, size_t);
__uint32_t arc4random_uniform(__uint32_t);
__TW_END
#include <xlocale.h>
#endif
