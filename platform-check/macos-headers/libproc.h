/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: Apple open source, xnu libsyscall/wrappers/libproc/libproc.h
 * (proc_listallpids, proc_pidpath, proc_name; return values are counts or byte lengths). */
#ifndef TARNWICK_CHECK_LIBPROC_H
#define TARNWICK_CHECK_LIBPROC_H
#include <_tw_begin.h>
#include <sys/proc_info.h>
#include <sys/types.h>
__TW_BEGIN
int proc_listallpids(void* buffer, int buffersize);
int proc_listpids(__uint32_t type, __uint32_t typeinfo, void* buffer, int buffersize);
int proc_pidpath(int pid, void* buffer, __uint32_t buffersize);
int proc_name(int pid, void* buffer, __uint32_t buffersize);
__TW_END
#endif
