/* Declaration-only stand-in for the portability check (scripts/check-macos): the Apple
 * Event Manager's C interface that Tarnwick calls (in CoreServices' AE framework).
 * Sources (developer.apple.com/documentation/coreservices/...):
 *   aedesc, aeaddressdesc, appleevent, desctype, aeeventclass, aeeventid;
 *   1444059-aecreatedesc (AECreateDesc), 1449723-aecreateappleevent (AECreateAppleEvent),
 *   1442994-aesendmessage (AESendMessage), 1444108-aedisposedesc (AEDisposeDesc),
 *   1446021-aeinitializedesc (AEInitializeDesc);
 *   kCoreEventClass 'aevt', kAEQuitApplication 'quit', typeKernelProcessID 'kpid',
 *   kAutoGenerateReturnID -1, kAnyTransactionID 0, kAENoReply 0x1, kAENeverInteract 0x10,
 *   kAEDefaultTimeout -1; noErr 0, procNotFound -600 (MacErrors). */
#ifndef TARNWICK_CHECK_CORESERVICES_H
#define TARNWICK_CHECK_CORESERVICES_H
#include <CoreFoundation/CoreFoundation.h>
__TW_BEGIN
typedef SInt16 OSErr;
typedef SInt32 OSStatus;
typedef UInt32 FourCharCode;
typedef FourCharCode OSType;
typedef FourCharCode DescType;
typedef FourCharCode AEEventClass;
typedef FourCharCode AEEventID;
typedef SInt16 AEReturnID;
typedef SInt32 AETransactionID;
typedef SInt32 AESendMode;
typedef long Size;
typedef struct OpaqueAEDataStorageType* AEDataStorageType;
typedef AEDataStorageType* AEDataStorage;
typedef struct AEDesc {
    DescType descriptorType;
    AEDataStorage dataHandle;
} AEDesc;
typedef AEDesc AEAddressDesc;
typedef AEDesc AppleEvent;
enum { noErr = 0, procNotFound = -600 };
enum { kCoreEventClass = 0x61657674 /* 'aevt' */ };
enum { kAEQuitApplication = 0x71756974 /* 'quit' */ };
enum { typeKernelProcessID = 0x6B706964 /* 'kpid' */ };
enum { kAutoGenerateReturnID = -1 };
enum { kAnyTransactionID = 0 };
enum {
    kAENoReply = 0x00000001,
    kAEQueueReply = 0x00000002,
    kAEWaitReply = 0x00000003,
    kAENeverInteract = 0x00000010,
    kAECanInteract = 0x00000020
};
enum { kAEDefaultTimeout = -1, kNoTimeOut = -2 };
void AEInitializeDesc(AEDesc* desc);
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID,
                         const AEAddressDesc* target, AEReturnID returnID,
                         AETransactionID transactionID, AppleEvent* result);
OSStatus AESendMessage(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                       long timeOutInTicks);
OSErr AEDisposeDesc(AEDesc* theAEDesc);
/* developer.apple.com/documentation/coreservices/file_metadata/mditem: MDItemRef,
 * MDItemCreate, MDItemCopyAttribute, kMDItemLastUsedDate. */
typedef struct __MDItem* MDItemRef;
MDItemRef MDItemCreate(CFAllocatorRef allocator, CFStringRef path);
CFTypeRef MDItemCopyAttribute(MDItemRef item, CFStringRef name);
extern const CFStringRef kMDItemLastUsedDate;
__TW_END
#endif
