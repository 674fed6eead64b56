/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * The 64-bit-inode struct stat of macOS (st_flags, st_birthtimespec), file flags
 * (SF_RESTRICTED, SF_NOUNLINK, UF_HIDDEN...). No statx.
 * Source: man pages stat(2) (fstatat), chmod(2) (fchmodat), mkdir(2) (mkdirat),
 * mkfifo(2), umask(2), chflags(2); Apple open source, xnu bsd/sys/stat.h. */
#ifndef TARNWICK_CHECK_SYS_STAT_H
#define TARNWICK_CHECK_SYS_STAT_H
#include <_tw_begin.h>
#include <sys/types.h>
#include <time.h>
/* Describes file metadata as macOS lays it out: a stat struct with a 64-bit inode, four timespec
   stamps including birth time, and a flags word. It also gives the mode bits with the S_IS* type
   tests, the chflags flag bits, and the calls that fill or change these values. The st_atime and
   st_atim macros map the portable names onto the timespec fields, so code written with either
   spelling compiles unchanged. */
struct stat {
    dev_t st_dev;
    mode_t st_mode;
    nlink_t st_nlink;
    __darwin_ino64_t st_ino;
    uid_t st_uid;
    gid_t st_gid;
    dev_t st_rdev;
    struct timespec st_atimespec;
    struct timespec st_mtimespec;
    struct timespec st_ctimespec;
    struct timespec st_birthtimespec;
    off_t st_size;
    blkcnt_t st_blocks;
    blksize_t st_blksize;
    __uint32_t st_flags;
    __uint32_t st_gen;
    __int32_t st_lspare;
    __int64_t st_qspare[2];
};
/* These are object-like macros, so they rewrite every later token with these names, including any
   local variable or field elsewhere called st_atime, st_mtim and so on. */
#define st_atime st_atimespec.tv_sec
#define st_mtime st_mtimespec.tv_sec
#define st_ctime st_ctimespec.tv_sec
#define st_atim st_atimespec
#define st_mtim st_mtimespec
#define st_ctim st_ctimespec
#define S_IFMT 0170000
#define S_IFIFO 0010000
#define S_IFCHR 0020000
#define S_IFDIR 0040000
#define S_IFBLK 0060000
#define S_IFREG 0100000
#define S_IFLNK 0120000
#define S_IFSOCK 0140000
#define S_IFWHT 0160000
#define S_IRWXU 0000700
#define S_IRUSR 0000400
#define S_IWUSR 0000200
#define S_IXUSR 0000100
#define S_IRWXG 0000070
#define S_IRGRP 0000040
#define S_IWGRP 0000020
#define S_IXGRP 0000010
#define S_IRWXO 0000007
#define S_IROTH 0000004
#define S_IWOTH 0000002
#define S_IXOTH 0000001
#define S_ISUID 0004000
#define S_ISGID 0002000
#define S_ISVTX 0001000
/* The S_IS* tests mask with S_IFMT before comparing because the file type is a value, not a set of
   bits. S_IFLNK 0120000 also contains the S_IFREG bit 0100000, so testing m & S_IFREG alone would
   call a symlink regular; masked, 0120000 != 0100000. */
#define S_ISBLK(m) (((m)&S_IFMT) == S_IFBLK)
#define S_ISCHR(m) (((m)&S_IFMT) == S_IFCHR)
#define S_ISDIR(m) (((m)&S_IFMT) == S_IFDIR)
#define S_ISFIFO(m) (((m)&S_IFMT) == S_IFIFO)
#define S_ISREG(m) (((m)&S_IFMT) == S_IFREG)
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)
#define S_ISSOCK(m) (((m)&S_IFMT) == S_IFSOCK)
/* The UF_ flags can be set by the file owner and the SF_ flags only by the superuser. All of them
   are single bits, read from st_flags and written with chflags, lchflags or fchflags. */
#define UF_NODUMP 0x00000001
#define UF_IMMUTABLE 0x00000002
#define UF_APPEND 0x00000004
#define UF_OPAQUE 0x00000008
#define UF_COMPRESSED 0x00000020
#define UF_TRACKED 0x00000040
#define UF_DATAVAULT 0x00000080
#define UF_HIDDEN 0x00008000
#define SF_ARCHIVED 0x00010000
#define SF_IMMUTABLE 0x00020000
#define SF_APPEND 0x00040000
#define SF_RESTRICTED 0x00080000
#define SF_NOUNLINK 0x00100000
#define SF_FIRMLINK 0x00800000
#define SF_DATALESS 0x40000000
/* These values go in the tv_nsec of one entry in the two-element time array for futimens or
   utimensat. UTIME_NOW sets that stamp to the current time, and UTIME_OMIT leaves it unchanged. */
#define UTIME_NOW -1
#define UTIME_OMIT -2
__TW_BEGIN
int chmod(const char*, mode_t);
int fchmod(int, mode_t);
int fchmodat(int, const char*, mode_t, int);
int fstat(int, struct stat*);
int fstatat(int, const char* __TW_R, struct stat* __TW_R, int);
int lstat(const char* __TW_R, struct stat* __TW_R);
int mkdir(const char*, mode_t);
int mkdirat(int, const char*, mode_t);
int mkfifo(const char*, mode_t);
int mkfifoat(int, const char*, mode_t);
int stat(const char* __TW_R, struct stat* __TW_R);
mode_t umask(mode_t);
int futimens(int, const struct timespec[2]);
int utimensat(int, const char*, const struct timespec[2], int);
int chflags(const char*, __uint32_t);
int lchflags(const char*, __uint32_t);
int fchflags(int, __uint32_t);
__TW_END
#endif
