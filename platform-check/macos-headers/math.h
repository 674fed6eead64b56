/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Every C99 function in its double, float (f) and long double (l) form; the
 * classification macros through the compiler's built-ins.
 * Source: man page math(3) and the page of each function; Apple open source, Libm
 * include/math.h (FP_* values, float_t/double_t on arm64). */
#ifndef TARNWICK_CHECK_MATH_H
#define TARNWICK_CHECK_MATH_H
#include <_tw_begin.h>
// On this target float_t and double_t are just float and double, so float expressions are not
// evaluated in a wider type.
typedef float float_t;
typedef double double_t;
// HUGE_VAL and INFINITY come from compiler built-ins, so they stay constant expressions with no
// library call.
#define HUGE_VAL __builtin_huge_val()
#define HUGE_VALF __builtin_huge_valf()
#define HUGE_VALL __builtin_huge_vall()
#define INFINITY __builtin_inff()
// NAN is float-typed, built by the compiler's nanf built-in, and widens to a double NaN in double
// arithmetic.
#define NAN __builtin_nanf("0x7fc00000")
// These numbers are passed to __builtin_fpclassify below in the order it expects (NaN, infinite,
// normal, subnormal, zero), so fpclassify returns exactly these values; for 0.0 it yields FP_ZERO,
// 3.
#define FP_NAN 1
#define FP_INFINITE 2
#define FP_ZERO 3
#define FP_NORMAL 4
#define FP_SUBNORMAL 5
// ilogb gives the same result for zero and for NaN, so the result alone cannot tell them apart;
// the value is written as a subtraction because the literal 2147483648 does not fit in int.
#define FP_ILOGB0 (-2147483647 - 1)
#define FP_ILOGBNAN (-2147483647 - 1)
#define MATH_ERRNO 1
#define MATH_ERREXCEPT 2
// Math errors are reported through floating-point exceptions, not errno.
#define math_errhandling MATH_ERREXCEPT
#define fpclassify(x) __builtin_fpclassify(FP_NAN, FP_INFINITE, FP_NORMAL, FP_SUBNORMAL, FP_ZERO, x)
// Each classification macro expands to a type-generic built-in, so it works on float, double and
// long double without per-type functions.
#define isfinite(x) __builtin_isfinite(x)
#define isinf(x) __builtin_isinf(x)
#define isnan(x) __builtin_isnan(x)
#define isnormal(x) __builtin_isnormal(x)
#define signbit(x) __builtin_signbit(x)
#define isgreater(x, y) __builtin_isgreater(x, y)
#define isgreaterequal(x, y) __builtin_isgreaterequal(x, y)
#define isless(x, y) __builtin_isless(x, y)
#define islessequal(x, y) __builtin_islessequal(x, y)
#define islessgreater(x, y) __builtin_islessgreater(x, y)
#define isunordered(x, y) __builtin_isunordered(x, y)
#define M_PI 3.14159265358979323846264338327950288
#define M_E 2.71828182845904523536028747135266250
#define M_LN2 0.693147180559945309417232121458176568
#define M_SQRT2 1.41421356237309504880168872420969808
// __TW_M1(n) declares n, nf and nl taking one argument and __TW_M2 the two-argument forms; for
// example __TW_M1(cos) yields cos(double), cosf(float) and cosl(long double).
__TW_BEGIN
#define __TW_M1(n)     \
    double n(double);  \
    float n##f(float); \
    long double n##l(long double);
#define __TW_M2(n)            \
    double n(double, double); \
    float n##f(float, float); \
    long double n##l(long double, long double);
// clang-format off
__TW_M1(acos)
__TW_M1(asin)
__TW_M1(atan)
__TW_M2(atan2)
__TW_M1(cos)
__TW_M1(sin)
__TW_M1(tan)
__TW_M1(acosh)
__TW_M1(asinh)
__TW_M1(atanh)
__TW_M1(cosh)
__TW_M1(sinh)
__TW_M1(tanh)
__TW_M1(exp)
__TW_M1(exp2)
__TW_M1(expm1)
__TW_M1(log)
__TW_M1(log10)
__TW_M1(log2)
__TW_M1(log1p)
__TW_M1(logb)
__TW_M1(fabs)
__TW_M1(cbrt)
__TW_M2(hypot)
__TW_M2(pow)
__TW_M1(sqrt)
__TW_M1(erf)
__TW_M1(erfc)
__TW_M1(lgamma)
__TW_M1(tgamma)
__TW_M1(ceil)
__TW_M1(floor)
__TW_M1(nearbyint)
__TW_M1(rint)
__TW_M1(round)
__TW_M1(trunc)
__TW_M2(fmod)
__TW_M2(remainder)
__TW_M2(copysign)
__TW_M2(nextafter)
__TW_M2(fdim)
__TW_M2(fmax)
__TW_M2(fmin)
// clang-format on
double modf(double, double*);
// Functions whose signatures mix in pointers, int or long parameters, or integer results, do not
// fit the two macros and are written out per type.
float modff(float, float*);
long double modfl(long double, long double*);
double frexp(double, int*);
float frexpf(float, int*);
long double frexpl(long double, int*);
double ldexp(double, int);
float ldexpf(float, int);
long double ldexpl(long double, int);
double scalbn(double, int);
float scalbnf(float, int);
long double scalbnl(long double, int);
double scalbln(double, long);
float scalblnf(float, long);
long double scalblnl(long double, long);
int ilogb(double);
int ilogbf(float);
int ilogbl(long double);
long lrint(double);
long lrintf(float);
long lrintl(long double);
long long llrint(double);
long long llrintf(float);
long long llrintl(long double);
long lround(double);
long lroundf(float);
long lroundl(long double);
long long llround(double);
long long llroundf(float);
long long llroundl(long double);
double remquo(double, double, int*);
float remquof(float, float, int*);
long double remquol(long double, long double, int*);
double nan(const char*);
float nanf(const char*);
long double nanl(const char*);
double nexttoward(double, long double);
float nexttowardf(float, long double);
long double nexttowardl(long double, long double);
double fma(double, double, double);
float fmaf(float, float, float);
long double fmal(long double, long double, long double);
#undef __TW_M1
#undef __TW_M2
__TW_END
#endif
