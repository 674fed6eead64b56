// The quit request is the Apple event a user's Quit sends ('aevt'/'quit'),
// addressed to the process by its identifier through the Apple Event Manager's
// C interface: the application runs its own quit handler (saving, asking about
// unsaved documents) instead of being signalled.
#include <CoreServices/CoreServices.h>

#include "platform/RunningApplications.h"

namespace tarnwick::platform {

bool requestApplicationTerminate(std::int32_t pid) {
    if (pid <= 0) return false;
    const pid_t target = static_cast<pid_t>(pid);
    AEAddressDesc address;
    if (::AECreateDesc(typeKernelProcessID, &target, sizeof target, &address) != noErr)
        return false;
    AppleEvent event;
    OSErr created = ::AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &address,
                                         kAutoGenerateReturnID, kAnyTransactionID, &event);
    ::AEDisposeDesc(&address);
    if (created != noErr) return false;
    // No reply is awaited: an application asking about unsaved documents would
    // hold the caller. A process that is no application (no event loop to
    // receive it) is refused here, and the caller falls back to the signal.
    AppleEvent reply;
    ::AEInitializeDesc(&reply);
    const OSStatus sent =
        ::AESendMessage(&event, &reply, kAENoReply | kAENeverInteract, kAEDefaultTimeout);
    ::AEDisposeDesc(&reply);
    ::AEDisposeDesc(&event);
    return sent == noErr;
}

}  // namespace tarnwick::platform
