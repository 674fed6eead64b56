/* Declaration-only stand-in for the portability check (scripts/check-macos).
 * The opaque pthread types of Darwin on arm64 (LP64): a signature and an opaque byte array.
 * Source: Apple open source, libpthread include/sys/_pthread/_pthread_types.h (sizes). */
#ifndef TARNWICK_CHECK_PTHREAD_TYPES_H
#define TARNWICK_CHECK_PTHREAD_TYPES_H
/* Gives Darwin's pthread objects a fixed LP64 layout, so code checked against these headers sees
   their real sizes. Each object is a long signature followed by an opaque byte array, and the
   public pthread_* names are typedefs of these structs. Mutexes, conds, rwlocks, once controls and
   the attribute types are held by value. pthread_t alone is a pointer to a thread struct. Cleanup
   handler records chain into a singly linked list through __next. */
struct __darwin_pthread_handler_rec {
    void (*__routine)(void*);
    void* __arg;
    struct __darwin_pthread_handler_rec* __next;
};
struct _opaque_pthread_attr_t {
    long __sig;
    char __opaque[56];
};
struct _opaque_pthread_cond_t {
    long __sig;
    char __opaque[40];
};
struct _opaque_pthread_condattr_t {
    long __sig;
    char __opaque[8];
};
struct _opaque_pthread_mutex_t {
    long __sig;
    char __opaque[56];
};
struct _opaque_pthread_mutexattr_t {
    long __sig;
    char __opaque[8];
};
struct _opaque_pthread_once_t {
    long __sig;
    char __opaque[8];
};
struct _opaque_pthread_rwlock_t {
    long __sig;
    char __opaque[192];
};
struct _opaque_pthread_rwlockattr_t {
    long __sig;
    char __opaque[16];
};
/* On LP64 the thread struct is 8 + 8 + 8176 = 8192 bytes, so its byte array is sized to fill one 8
   KiB block after the signature and cleanup pointer. */
struct _opaque_pthread_t {
    long __sig;
    struct __darwin_pthread_handler_rec* __cleanup_stack;
    char __opaque[8176];
};
typedef struct _opaque_pthread_attr_t pthread_attr_t;
typedef struct _opaque_pthread_cond_t pthread_cond_t;
typedef struct _opaque_pthread_condattr_t pthread_condattr_t;
typedef struct _opaque_pthread_mutex_t pthread_mutex_t;
typedef struct _opaque_pthread_mutexattr_t pthread_mutexattr_t;
typedef struct _opaque_pthread_once_t pthread_once_t;
typedef struct _opaque_pthread_rwlock_t pthread_rwlock_t;
typedef struct _opaque_pthread_rwlockattr_t pthread_rwlockattr_t;
typedef struct _opaque_pthread_t* pthread_t;
/* __darwin_pthread_key_t comes from sys/_types.h, so that header must be seen first; sys/types.h
   includes it before this file. */
typedef __darwin_pthread_key_t pthread_key_t;
#endif
