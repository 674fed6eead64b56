/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Darwin has no pipe2, dup3, syncfs or get_current_dir_name.
 * Source: man pages of each call (section 2 and 3: read(2), write(2), close(2), pipe(2),
 * dup(2), unlink(2), unlinkat(2), readlink(2), readlinkat(2), getuid(2), getpid(2),
 * setpgid(2), pause(3), exec(3), access(2), faccessat(2), fsync(2), chdir(2), getcwd(3),
 * sysconf(3), confstr(3), isatty(3), sleep(3), usleep(3), getlogin(2)); Apple open source, Libc
 * include/unistd.h and xnu bsd/sys/unistd.h (constants, _CS_DARWIN_USER_* values). */
#ifndef TARNWICK_CHECK_UNISTD_H
#define TARNWICK_CHECK_UNISTD_H
#include <_tw_begin.h>
#include <stddef.h>
#include <sys/types.h>
/* Declares the POSIX process, file-descriptor and file-system calls and constants of Darwin's
   unistd.h. The sysconf _SC_ and confstr _CS_ selector numbers are Darwin's own, so code must pass
   these names rather than numbers taken from another system. Calls that Darwin lacks are not
   declared, so any use of them fails to compile. */
#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#define STDERR_FILENO 2
#define F_OK 0
/* The access modes are single bits that can be or-ed: R_OK|W_OK is 4|2 = 6. F_OK, which is 0,
   checks only that the file exists. */
#define X_OK (1 << 0)
#define W_OK (1 << 1)
#define R_OK (1 << 2)
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define _SC_ARG_MAX 1
#define _SC_CHILD_MAX 2
#define _SC_CLK_TCK 3
#define _SC_NGROUPS_MAX 4
#define _SC_OPEN_MAX 5
#define _SC_PAGESIZE 29
/* _SC_PAGE_SIZE is an alias, so both spellings pass 29 to sysconf. */
#define _SC_PAGE_SIZE _SC_PAGESIZE
#define _SC_NPROCESSORS_CONF 57
#define _SC_NPROCESSORS_ONLN 58
#define _SC_GETGR_R_SIZE_MAX 70
#define _SC_GETPW_R_SIZE_MAX 71
#define _CS_PATH 1
/* These selectors make confstr write a per-user directory path. confstr returns the buffer size
   needed, including the terminating null, so a call with a zero-length buffer gives the size to
   allocate. */
#define _CS_DARWIN_USER_DIR 65536
#define _CS_DARWIN_USER_TEMP_DIR 65537
#define _CS_DARWIN_USER_CACHE_DIR 65538
__TW_BEGIN
extern char** environ;
int access(const char*, int);
unsigned int alarm(unsigned int);
int chdir(const char*);
int chown(const char*, uid_t, gid_t);
int close(int);
size_t confstr(int, char*, size_t);
int dup(int);
int dup2(int, int);
int execl(const char*, const char*, ...);
int execlp(const char*, const char*, ...);
int execv(const char*, char* const*);
int execve(const char*, char* const*, char* const*);
int execvp(const char*, char* const*);
/* Marked noreturn, so the compiler treats code after a call to _exit as unreachable. */
void _exit(int) __attribute__((__noreturn__));
int faccessat(int, const char*, int, int);
int fchdir(int);
int fchown(int, uid_t, gid_t);
int fchownat(int, const char*, uid_t, gid_t, int);
pid_t fork(void);
long fpathconf(int, int);
int fsync(int);
int ftruncate(int, off_t);
char* getcwd(char*, size_t);
gid_t getegid(void);
uid_t geteuid(void);
gid_t getgid(void);
int getgroups(int, gid_t[]);
char* getlogin(void);
pid_t getpgid(pid_t);
pid_t getpgrp(void);
pid_t getpid(void);
pid_t getppid(void);
pid_t getsid(pid_t);
uid_t getuid(void);
int isatty(int);
int lchown(const char*, uid_t, gid_t);
int link(const char*, const char*);
int linkat(int, const char*, int, const char*, int);
off_t lseek(int, off_t, int);
long pathconf(const char*, int);
int pause(void);
int pipe(int[2]);
ssize_t pread(int, void*, size_t, off_t);
ssize_t pwrite(int, const void*, size_t, off_t);
ssize_t read(int, void*, size_t);
ssize_t readlink(const char* __TW_R, char* __TW_R, size_t);
ssize_t readlinkat(int, const char* __TW_R, char* __TW_R, size_t);
int rmdir(const char*);
int setegid(gid_t);
int seteuid(uid_t);
int setgid(gid_t);
int setgroups(int, const gid_t*);
int setpgid(pid_t, pid_t);
pid_t setsid(void);
int setuid(uid_t);
unsigned int sleep(unsigned int);
int symlink(const char*, const char*);
int symlinkat(const char*, int, const char*);
long sysconf(int);
pid_t tcgetpgrp(int);
int truncate(const char*, off_t);
char* ttyname(int);
int unlink(const char*);
int unlinkat(int, const char*, int);
int usleep(useconds_t);
ssize_t write(int, const void*, size_t);
int getentropy(void*, size_t);
__TW_END
#endif
