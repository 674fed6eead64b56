/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * Source: man pages string(3), memchr(3), strerror(3), strlcpy(3), strnlen(3), strdup(3);
 * Apple open source, Libc include/string.h. */
#ifndef TARNWICK_CHECK_STRING_H
#define TARNWICK_CHECK_STRING_H
#include <_tw_begin.h>
#include <stddef.h>
/* Besides the standard C functions, the BSD extensions strlcpy, strlcat and strsignal are declared
   here. */
__TW_BEGIN
void* memchr(const void*, int, size_t);
int memcmp(const void*, const void*, size_t);
void* memcpy(void* __TW_R, const void* __TW_R, size_t);
void* memmove(void*, const void*, size_t);
void* memset(void*, int, size_t);
char* strcat(char* __TW_R, const char* __TW_R);
/* strchr and the other search functions take const char* yet return char*, the C signatures; no
   const overloads exist here for C++. */
char* strchr(const char*, int);
int strcmp(const char*, const char*);
int strcoll(const char*, const char*);
char* strcpy(char* __TW_R, const char* __TW_R);
size_t strcspn(const char*, const char*);
char* strerror(int);
/* strerror_r returns int, the POSIX form that reports a status, not a char* form. */
int strerror_r(int, char*, size_t);
size_t strlen(const char*);
char* strncat(char* __TW_R, const char* __TW_R, size_t);
int strncmp(const char*, const char*, size_t);
char* strncpy(char* __TW_R, const char* __TW_R, size_t);
char* strpbrk(const char*, const char*);
char* strrchr(const char*, int);
size_t strspn(const char*, const char*);
char* strstr(const char*, const char*);
char* strtok(char* __TW_R, const char* __TW_R);
size_t strxfrm(char* __TW_R, const char* __TW_R, size_t);
char* strdup(const char*);
char* strndup(const char*, size_t);
size_t strnlen(const char*, size_t);
/* strlcpy and strlcat return a length, not a pointer; a result at or above the size argument means
   the output was truncated. */
size_t strlcpy(char* __TW_R, const char* __TW_R, size_t);
size_t strlcat(char* __TW_R, const char* __TW_R, size_t);
char* strsignal(int);
__TW_END
#endif
