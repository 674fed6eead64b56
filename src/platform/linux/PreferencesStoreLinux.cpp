#include "platform/PreferencesStore.h"

namespace tarnwick::platform {

// Only a simulated Mac has preferences domains here: always the file form.
std::optional<std::vector<std::uint8_t>> readPreferencesDomain(const std::string& home,
                                                               std::string_view domain) {
    return readPreferencesDomainFile(home, domain);
}

std::string writePreferenceValue(const EffectPermit& permit, const std::string& home,
                                 std::string_view domain, const std::string& key,
                                 const std::optional<std::vector<std::uint8_t>>& value) {
    return writePreferenceValueFile(permit, home, domain, key, value);
}

}  // namespace tarnwick::platform
