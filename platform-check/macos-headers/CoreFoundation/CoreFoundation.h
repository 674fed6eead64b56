/* Declaration-only stand-in for the portability check (scripts/check-macos): the part
 * of CoreFoundation's C interface that Tarnwick calls. Every type is opaque here.
 * Sources (developer.apple.com/documentation/corefoundation/...):
 *   cftyperef, cfrelease, cfretain, cfgettypeid, cfindex, boolean;
 *   cfstringref, cfstringcreatewithbytes, cfstringgetcstring, cfstringgetlength,
 *   cfstringgetmaximumsizeforencoding, cfstringbuiltinencodings (kCFStringEncodingUTF8 =
 * 0x08000100); cfdataref, cfdatacreate, cfdatagetbyteptr, cfdatagetlength; cfpropertylistref,
 * cfpropertylistcreatedata, cfpropertylistcreatewithdata, cfpropertylistformat
 * (kCFPropertyListBinaryFormat_v1_0 = 200), cfpropertylistmutabilityoptions
 * (kCFPropertyListImmutable = 0); cfarrayref, cfarraygetcount; cfdictionaryref,
 * cfdictionarygetcount; preferences utilities: cfpreferencescopyappvalue, cfpreferencessetappvalue,
 *   cfpreferencesappsynchronize, cfpreferencescopykeylist, cfpreferencescopymultiple,
 *   kcfpreferencescurrentuser, kcfpreferencesanyhost, kcfpreferencescurrentapplication;
 *   cferror, cferrorcopydescription. */
#ifndef TARNWICK_CHECK_COREFOUNDATION_H
#define TARNWICK_CHECK_COREFOUNDATION_H
#include <_tw_begin.h>
#include <stddef.h>
#include <stdint.h>
__TW_BEGIN
typedef unsigned char Boolean;
typedef unsigned char UInt8;
typedef signed short SInt16;
typedef unsigned short UInt16;
typedef signed int SInt32;
typedef unsigned int UInt32;
typedef signed long long SInt64;
typedef unsigned long long UInt64;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef UInt32 CFStringEncoding;
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef struct __CFString* CFMutableStringRef;
typedef const struct __CFData* CFDataRef;
typedef const struct __CFArray* CFArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFError* CFErrorRef;
typedef CFTypeRef CFPropertyListRef;
typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;
enum { kCFStringEncodingUTF8 = 0x08000100 };
typedef enum {
    kCFPropertyListOpenStepFormat = 1,
    kCFPropertyListXMLFormat_v1_0 = 100,
    kCFPropertyListBinaryFormat_v1_0 = 200
} CFPropertyListFormat;
enum {
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    kCFPropertyListMutableContainersAndLeaves = 2
};
extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFStringRef kCFPreferencesAnyApplication;
extern const CFStringRef kCFPreferencesCurrentApplication;
extern const CFStringRef kCFPreferencesAnyHost;
extern const CFStringRef kCFPreferencesCurrentHost;
extern const CFStringRef kCFPreferencesAnyUser;
extern const CFStringRef kCFPreferencesCurrentUser;
void CFRelease(CFTypeRef cf);
CFTypeRef CFRetain(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
CFTypeID CFStringGetTypeID(void);
CFTypeID CFDictionaryGetTypeID(void);
CFTypeID CFArrayGetTypeID(void);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                      CFStringEncoding encoding);
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
CFIndex CFStringGetLength(CFStringRef theString);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);
const UInt8* CFDataGetBytePtr(CFDataRef theData);
CFIndex CFDataGetLength(CFDataRef theData);
CFIndex CFArrayGetCount(CFArrayRef theArray);
CFIndex CFDictionaryGetCount(CFDictionaryRef theDict);
CFDataRef CFPropertyListCreateData(CFAllocatorRef allocator, CFPropertyListRef propertyList,
                                   CFPropertyListFormat format, CFOptionFlags options,
                                   CFErrorRef* error);
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef allocator, CFDataRef data,
                                               CFOptionFlags options, CFPropertyListFormat* format,
                                               CFErrorRef* error);
CFStringRef CFErrorCopyDescription(CFErrorRef err);
CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID);
void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID);
Boolean CFPreferencesAppSynchronize(CFStringRef applicationID);
CFArrayRef CFPreferencesCopyKeyList(CFStringRef applicationID, CFStringRef userName,
                                    CFStringRef hostName);
CFDictionaryRef CFPreferencesCopyMultiple(CFArrayRef keysToFetch, CFStringRef applicationID,
                                          CFStringRef userName, CFStringRef hostName);
/* developer.apple.com/documentation/corefoundation/cfdate: CFDateRef, CFAbsoluteTime,
 * CFDateGetAbsoluteTime, CFDateGetTypeID, kCFAbsoluteTimeIntervalSince1970. */
typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;
typedef const struct __CFDate* CFDateRef;
CFTypeID CFDateGetTypeID(void);
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate);
extern const CFTimeInterval kCFAbsoluteTimeIntervalSince1970;
__TW_END
#endif
