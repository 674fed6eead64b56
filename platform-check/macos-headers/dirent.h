/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * The 64-bit-inode struct dirent of macOS; DIR is opaque. No getdents64.
 * Source: man pages directory(3) (opendir, fdopendir, readdir, dirfd), dir(5);
 * Apple open source, xnu bsd/sys/dirent.h (field layout, DT_* values). */
#ifndef TARNWICK_CHECK_DIRENT_H
#define TARNWICK_CHECK_DIRENT_H
#include <_tw_begin.h>
#include <sys/types.h>
struct dirent {
    __uint64_t d_ino;
    __uint64_t d_seekoff;
    __uint16_t d_reclen;
    __uint16_t d_namlen;
    __uint8_t d_type;
    char d_name[1024];
};
#define DT_UNKNOWN 0
#define DT_FIFO 1
#define DT_CHR 2
#define DT_DIR 4
#define DT_BLK 6
#define DT_REG 8
#define DT_LNK 10
#define DT_SOCK 12
#define DT_WHT 14
typedef struct __tw_dirdesc DIR;
__TW_BEGIN
int closedir(DIR*);
int dirfd(DIR*);
DIR* fdopendir(int);
DIR* opendir(const char*);
struct dirent* readdir(DIR*);
int readdir_r(DIR*, struct dirent*, struct dirent**);
void rewinddir(DIR*);
__TW_END
#endif
