#include <memory>

#include "standin/builder/BuildFailure.h"
#include "standin/builder/Registrations.h"
#include "standin/builder/StateFiles.h"
#include "standin/common/SimulatedState.h"
#include "standin/common/StableUuid.h"

namespace tarnwick::standin {

namespace {

constexpr std::int64_t kDefaultInstallTime = 1704067200;  // 2024-01-01T00:00:00Z

plist_t parsePayload(const nlohmann::json& value, const std::string& pointer) {
    ObjectReader reader(value, pointer, {"type", "identifier", "name", "uuid"});
    const std::string type = requiredLineString(reader, "type");
    const std::string identifier = lineString(reader, "identifier").value_or(type);
    const std::string name = lineString(reader, "name").value_or(type);
    const std::string uuid = lineString(reader, "uuid").value_or(stableUuid(identifier));
    plist_t payload = plist_new_dict();
    plist_dict_set_item(payload, "type", newPlistString(type));
    plist_dict_set_item(payload, "identifier", newPlistString(identifier));
    plist_dict_set_item(payload, "name", newPlistString(name));
    plist_dict_set_item(payload, "uuid", newPlistString(uuid));
    return payload;
}

plist_t parseProfile(const nlohmann::json& value, const std::string& pointer,
                     const MacPaths& paths) {
    ObjectReader reader(value, pointer,
                        {"identifier", "uuid", "name", "organization", "description", "scope",
                         "installDate", "removalDisallowed", "payloads"});
    const std::string identifier = requiredLineString(reader, "identifier");
    const std::string scope = reader.choice("scope", {"system", "user"}).value_or("system");
    // Owned until complete, so a failing member leaks nothing.
    PlistHandle owned(plist_new_dict());
    plist_t profile = owned.get();
    plist_dict_set_item(profile, "identifier", newPlistString(identifier));
    plist_dict_set_item(
        profile, "uuid",
        newPlistString(lineString(reader, "uuid").value_or(stableUuid(identifier))));
    plist_dict_set_item(profile, "name",
                        newPlistString(lineString(reader, "name").value_or(identifier)));
    plist_dict_set_item(profile, "organization",
                        newPlistString(lineString(reader, "organization").value_or("")));
    plist_dict_set_item(profile, "description",
                        newPlistString(lineString(reader, "description").value_or("")));
    plist_dict_set_item(profile, "scope", newPlistString(scope));
    if (scope == "user") plist_dict_set_item(profile, "user", newPlistString(paths.user));
    plist_dict_set_item(profile, "installDate",
                        plistDate(utcDate(reader, "installDate").value_or(kDefaultInstallTime)));
    plist_dict_set_item(profile, "removalDisallowed",
                        plist_new_bool(reader.boolean("removalDisallowed").value_or(false)));
    plist_t payloads = plist_new_array();
    plist_dict_set_item(profile, "payloads", payloads);
    const auto given = reader.array("payloads");
    for (std::size_t i = 0; i < given.size(); ++i)
        plist_array_append_item(payloads,
                                parsePayload(*given[i], childPointer(reader.at("payloads"), i)));
    return owned.release();
}

}  // namespace

BuildStep parseProfiles(const nlohmann::json& value, const std::string& pointer,
                        const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    auto profiles = std::shared_ptr<void>(plist_new_array(), plist_free);
    for (std::size_t i = 0; i < value.size(); ++i)
        plist_array_append_item(profiles.get(),
                                parseProfile(value[i], childPointer(pointer, i), paths));
    return [profiles, pointer](BuildContext& context) {
        plist_t store = plist_new_dict();
        plist_dict_set_item(store, "profiles", plist_copy(profiles.get()));
        writePlistFile(context, state::kConfigurationProfiles, store, PlistFormat::xml, pointer);
    };
}

}  // namespace tarnwick::standin
