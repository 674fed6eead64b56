/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * macOS's extended-attribute calls take a position and an options word
 * (XATTR_NOFOLLOW); there is no lgetxattr.
 * Source: man pages getxattr(2), setxattr(2), removexattr(2), listxattr(2);
 * Apple open source, xnu bsd/sys/xattr.h. */
#ifndef TARNWICK_CHECK_SYS_XATTR_H
#define TARNWICK_CHECK_SYS_XATTR_H
#include <_tw_begin.h>
#include <sys/types.h>
#define XATTR_NOFOLLOW 0x0001
#define XATTR_CREATE 0x0002
#define XATTR_REPLACE 0x0004
#define XATTR_NOSECURITY 0x0008
#define XATTR_NODEFAULT 0x0010
#define XATTR_SHOWCOMPRESSION 0x0020
#define XATTR_MAXNAMELEN 127
__TW_BEGIN
ssize_t getxattr(const char*, const char*, void*, size_t, __uint32_t, int);
ssize_t fgetxattr(int, const char*, void*, size_t, __uint32_t, int);
int setxattr(const char*, const char*, const void*, size_t, __uint32_t, int);
int fsetxattr(int, const char*, const void*, size_t, __uint32_t, int);
int removexattr(const char*, const char*, int);
int fremovexattr(int, const char*, int);
ssize_t listxattr(const char*, char*, size_t, int);
ssize_t flistxattr(int, char*, size_t, int);
__TW_END
#endif
