/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * The 64-bit struct statfs of macOS (file system type by name, f_fstypename).
 * Source: man pages statfs(2) (fstatfs, struct statfs), getmntinfo(3) (getmntinfo_r_np,
 * the caller frees the buffer), getfsstat(2); Apple open source, xnu bsd/sys/mount.h. */
#ifndef TARNWICK_CHECK_SYS_MOUNT_H
#define TARNWICK_CHECK_SYS_MOUNT_H
#include <_tw_begin.h>
#include <sys/param.h>
#include <sys/types.h>
#define MFSTYPENAMELEN 16
#define MNT_WAIT 1
#define MNT_NOWAIT 2
#define MNT_DWAIT 4
#define MNT_RDONLY 0x00000001
#define MNT_LOCAL 0x00001000
#define MNT_ROOTFS 0x00004000
#define MNT_DONTBROWSE 0x00100000
typedef struct fsid {
    __int32_t val[2];
} fsid_t;
struct statfs {
    __uint32_t f_bsize;
    __int32_t f_iosize;
    __uint64_t f_blocks;
    __uint64_t f_bfree;
    __uint64_t f_bavail;
    __uint64_t f_files;
    __uint64_t f_ffree;
    fsid_t f_fsid;
    uid_t f_owner;
    __uint32_t f_type;
    __uint32_t f_flags;
    __uint32_t f_fssubtype;
    char f_fstypename[MFSTYPENAMELEN];
    char f_mntonname[MAXPATHLEN];
    char f_mntfromname[MAXPATHLEN];
    __uint32_t f_flags_ext;
    __uint32_t f_reserved[7];
};
__TW_BEGIN
int fstatfs(int, struct statfs*);
int statfs(const char*, struct statfs*);
int getfsstat(struct statfs*, int, int);
int getmntinfo(struct statfs**, int);
int getmntinfo_r_np(struct statfs**, int);
__TW_END
#endif
