/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * FILE is kept opaque here (the check never looks inside it).
 * Source: man pages stdio(3), printf(3), fopen(3), getline(3), popen(3), perror(3), printf_l(3);
 * Apple open source, Libc include/stdio.h (stdin/stdout/stderr are __stdinp/__stdoutp/__stderrp).
 */
#ifndef TARNWICK_CHECK_STDIO_H
#define TARNWICK_CHECK_STDIO_H
#include <_tw_begin.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/_types.h>
/* fpos_t is an integer offset here, the same type fseeko and ftello use. */
typedef __darwin_off_t fpos_t;
/* FILE is an incomplete type: code can pass FILE* around, but sizeof(FILE) or any member access
   fails to compile. */
typedef struct __sFILE FILE;
#ifndef _SSIZE_T
#define _SSIZE_T
/* Guarded by _SSIZE_T so another header defining ssize_t under the same guard does not redefine
   it; getline below needs it. */
typedef __darwin_ssize_t ssize_t;
#endif
/* EOF is -1, outside every unsigned char value, so fgetc and getc can return it alongside any
   byte. */
#define EOF (-1)
#define BUFSIZ 1024
#define FILENAME_MAX 1024
#define FOPEN_MAX 20
#define L_tmpnam 1024
#define TMP_MAX 308915776
/* The SEEK_ values are the whence argument of fseek, and the _IO values the mode argument of
   setvbuf. */
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2
__TW_BEGIN
extern FILE* __stdinp;
extern FILE* __stdoutp;
extern FILE* __stderrp;
#define stdin __stdinp
#define stdout __stdoutp
#define stderr __stderrp
void clearerr(FILE*);
int fclose(FILE*);
int feof(FILE*);
int ferror(FILE*);
int fflush(FILE*);
int fgetc(FILE*);
int fgetpos(FILE* __TW_R, fpos_t*);
char* fgets(char* __TW_R, int, FILE*);
FILE* fopen(const char* __TW_R, const char* __TW_R);
FILE* popen(const char*, const char*);
int pclose(FILE*);
FILE* fdopen(int, const char*);
int fileno(FILE*);
int fprintf(FILE* __TW_R, const char* __TW_R, ...);
int fputc(int, FILE*);
int fputs(const char* __TW_R, FILE* __TW_R);
size_t fread(void* __TW_R, size_t, size_t, FILE* __TW_R);
FILE* freopen(const char* __TW_R, const char* __TW_R, FILE* __TW_R);
int fscanf(FILE* __TW_R, const char* __TW_R, ...);
int fseek(FILE*, long, int);
/* fseeko and ftello take and return __darwin_off_t where fseek and ftell use long. */
int fseeko(FILE*, __darwin_off_t, int);
int fsetpos(FILE*, const fpos_t*);
long ftell(FILE*);
__darwin_off_t ftello(FILE*);
size_t fwrite(const void* __TW_R, size_t, size_t, FILE* __TW_R);
int getc(FILE*);
int getchar(void);
char* gets(char*);
ssize_t getline(char** __TW_R, size_t* __TW_R, FILE* __TW_R);
void perror(const char*);
int printf(const char* __TW_R, ...);
int putc(int, FILE*);
int putchar(int);
int puts(const char*);
int remove(const char*);
int rename(const char*, const char*);
int renameat(int, const char*, int, const char*);
void rewind(FILE*);
int scanf(const char* __TW_R, ...);
void setbuf(FILE* __TW_R, char* __TW_R);
int setvbuf(FILE* __TW_R, char* __TW_R, int, size_t);
int snprintf(char* __TW_R, size_t, const char* __TW_R, ...);
int sprintf(char* __TW_R, const char* __TW_R, ...);
int sscanf(const char* __TW_R, const char* __TW_R, ...);
FILE* tmpfile(void);
char* tmpnam(char*);
int ungetc(int, FILE*);
int vfprintf(FILE* __TW_R, const char* __TW_R, va_list);
int vfscanf(FILE* __TW_R, const char* __TW_R, va_list);
int vprintf(const char* __TW_R, va_list);
int vscanf(const char* __TW_R, va_list);
int vsnprintf(char* __TW_R, size_t, const char* __TW_R, va_list);
int vsprintf(char* __TW_R, const char* __TW_R, va_list);
int vsscanf(const char* __TW_R, const char* __TW_R, va_list);
/* asprintf and vasprintf allocate the formatted result and store it through the first argument. */
int asprintf(char** __TW_R, const char* __TW_R, ...);
int vasprintf(char** __TW_R, const char* __TW_R, va_list);
/* renamex_np(2), renameatx_np(2): rename with flags */
#define RENAME_SECLUDE 0x00000001
/* The RENAME_ flags are single bits combined into the last argument of renamex_np and
   renameatx_np. */
#define RENAME_SWAP 0x00000002
#define RENAME_EXCL 0x00000004
#define RENAME_RESERVED1 0x00000008
#define RENAME_NOFOLLOW_ANY 0x00000010
int renamex_np(const char*, const char*, unsigned int);
int renameatx_np(int, const char*, int, const char*, unsigned int);
__TW_END
#include <xlocale.h>
#endif
