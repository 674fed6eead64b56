#include <CoreServices/CoreServices.h>
#include <sys/stat.h>

#include "platform/LastUsed.h"

namespace tarnwick::platform {

namespace {

std::optional<std::int64_t> spotlightLastUsed(const std::string& bundlePath) {
    CFStringRef path =
        CFStringCreateWithCString(kCFAllocatorDefault, bundlePath.c_str(), kCFStringEncodingUTF8);
    if (!path) return std::nullopt;
    std::optional<std::int64_t> seconds;
    if (MDItemRef item = MDItemCreate(kCFAllocatorDefault, path)) {
        if (CFTypeRef value = MDItemCopyAttribute(item, kMDItemLastUsedDate)) {
            if (CFGetTypeID(value) == CFDateGetTypeID())
                seconds =
                    static_cast<std::int64_t>(CFDateGetAbsoluteTime(static_cast<CFDateRef>(value)) +
                                              kCFAbsoluteTimeIntervalSince1970);
            CFRelease(value);
        }
        CFRelease(item);
    }
    CFRelease(path);
    return seconds;
}

}  // namespace

std::optional<std::int64_t> applicationLastUsedTime(const std::string& bundlePath) {
    struct stat status {};
    if (::lstat(bundlePath.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    // Spotlight knows when an app was opened; a bundle it has not indexed (a simulated
    // Mac's, a volume without an index) falls back to the folder's access time.
    if (auto seconds = spotlightLastUsed(bundlePath)) return seconds;
    return static_cast<std::int64_t>(status.st_atimespec.tv_sec);
}

}  // namespace tarnwick::platform
