// The logged-in user's preferences go through CoreFoundation's preferences
// API: the preferences daemon caches every domain and writes it back on its
// own, so a file rewritten behind it may be ignored or overwritten.
#include <CoreFoundation/CoreFoundation.h>

#include "platform/HomeDirectory.h"
#include "platform/PreferencesStore.h"

namespace tarnwick::platform {
namespace {

// Owns one CoreFoundation object.
class Owned {
  public:
    explicit Owned(CFTypeRef object = nullptr) : object_(object) {}
    ~Owned() {
        if (object_) ::CFRelease(object_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    CFTypeRef get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    CFTypeRef object_;
};

CFStringRef utf8String(std::string_view text) {
    return ::CFStringCreateWithBytes(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
        static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
}

// The daemon's domains are the logged-in user's; any other home (a simulated
// Mac's, another user's) keeps the file form.
bool isOwnHome(const std::string& home) {
    return !home.empty() && home == currentUserHomeDirectory();
}

// Domains name what `defaults` takes: an identifier, or a path below
// ~/Library/Preferences without ".plist" (as
// "com.apple.LaunchServices/com.apple.launchservices.secure").
bool isUsableDomain(const std::string& home, std::string_view domain) {
    return !preferencesDomainPath(home, domain).empty();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readPreferencesDomain(const std::string& home,
                                                               std::string_view domain) {
    if (!isOwnHome(home)) return readPreferencesDomainFile(home, domain);
    if (!isUsableDomain(home, domain)) return std::nullopt;
    Owned application(utf8String(domain));
    if (!application) return std::nullopt;
    const auto applicationID = static_cast<CFStringRef>(application.get());
    Owned keys(::CFPreferencesCopyKeyList(applicationID, kCFPreferencesCurrentUser,
                                          kCFPreferencesAnyHost));
    if (!keys) return std::nullopt;  // no such domain, or an empty one
    Owned values(::CFPreferencesCopyMultiple(static_cast<CFArrayRef>(keys.get()), applicationID,
                                             kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    if (!values) return std::nullopt;
    Owned data(::CFPropertyListCreateData(kCFAllocatorDefault, values.get(),
                                          kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
    if (!data) return std::nullopt;
    const auto bytes = static_cast<CFDataRef>(data.get());
    const CFIndex length = ::CFDataGetLength(bytes);
    if (length < 0 || static_cast<std::size_t>(length) > kMaxPreferencesFileBytes)
        return std::nullopt;
    const UInt8* start = ::CFDataGetBytePtr(bytes);
    return std::vector<std::uint8_t>(start, start + length);
}

std::string writePreferenceValue(const EffectPermit& permit, const std::string& home,
                                 std::string_view domain, const std::string& key,
                                 const std::optional<std::vector<std::uint8_t>>& value) {
    if (!isOwnHome(home)) return writePreferenceValueFile(permit, home, domain, key, value);
    if (!isUsableDomain(home, domain)) return "not a preferences domain: " + std::string(domain);
    Owned application(utf8String(domain));
    Owned name(utf8String(key));
    if (!application || !name) return "the domain or the key is not UTF-8 text";
    Owned data(value ? ::CFDataCreate(kCFAllocatorDefault, value->data(),
                                      static_cast<CFIndex>(value->size()))
                     : nullptr);
    if (value && !data) return "cannot hold the new value";
    Owned plist(value ? ::CFPropertyListCreateWithData(kCFAllocatorDefault,
                                                       static_cast<CFDataRef>(data.get()),
                                                       kCFPropertyListImmutable, nullptr, nullptr)
                      : nullptr);
    if (value && !plist) return "the new value is not a property list";
    const auto applicationID = static_cast<CFStringRef>(application.get());
    // Without a value the key is removed.
    ::CFPreferencesSetAppValue(static_cast<CFStringRef>(name.get()), plist.get(), applicationID);
    if (!::CFPreferencesAppSynchronize(applicationID))
        return "the preferences daemon did not write " + std::string(domain);
    return {};
}

}  // namespace tarnwick::platform
