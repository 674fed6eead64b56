/* Shared by the declaration-only headers of the portability check: C linkage
 * in C++ and the restrict keyword's spelling. No declarations of its own. */
#ifndef TARNWICK_CHECK_BEGIN_H
#define TARNWICK_CHECK_BEGIN_H
#ifdef __cplusplus
#define __TW_BEGIN extern "C" {
#define __TW_END }
#else
#define __TW_BEGIN
#define __TW_END
#endif
#define __TW_R __restrict
#endif
