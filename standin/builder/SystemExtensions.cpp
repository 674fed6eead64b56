#include <memory>

#include "standin/builder/BuildFailure.h"
#include "standin/builder/Registrations.h"
#include "standin/builder/StateFiles.h"
#include "standin/common/SimulatedState.h"
#include "standin/common/StableUuid.h"

namespace tarnwick::standin {

namespace {

constexpr std::string_view kCategoryPrefix = "com.apple.system_extension.";

// The states `systemextensionsctl list` shows, as the database stores them.
std::string storedState(const ObjectReader& reader) {
    const std::string state = reader
                                  .choice("state", {"activated enabled", "activated disabled",
                                                    "activated waiting for user",
                                                    "terminated waiting to uninstall on reboot",
                                                    "activated waiting to upgrade", "uninstalled"})
                                  .value_or("activated enabled");
    std::string stored = state;
    for (char& c : stored)
        if (c == ' ') c = '_';
    return stored;
}

plist_t parseExtension(const nlohmann::json& value, const std::string& pointer,
                       const MacPaths& paths) {
    ObjectReader reader(
        value, pointer,
        {"identifier", "teamID", "version", "build", "name", "category", "state", "originPath"});
    const std::string identifier = requiredLineString(reader, "identifier");
    std::string category = lineString(reader, "category").value_or("network_extension");
    if (!category.starts_with(kCategoryPrefix)) category = std::string(kCategoryPrefix) + category;
    if (category.size() == kCategoryPrefix.size()) fail(reader.at("category"), "names no category");

    // Owned until complete, so a failing member leaks nothing.
    PlistHandle owned(plist_new_dict());
    plist_t extension = owned.get();
    plist_dict_set_item(extension, "identifier", newPlistString(identifier));
    plist_dict_set_item(extension, "teamID", newPlistString(requiredLineString(reader, "teamID")));
    plist_dict_set_item(extension, "state", newPlistString(storedState(reader)));
    plist_dict_set_item(extension, "categories", plistStringArray({category}));
    const std::string shortVersion = lineString(reader, "version").value_or("1.0");
    const std::string build = lineString(reader, "build").value_or("1");
    plist_t version = plist_new_dict();
    plist_dict_set_item(extension, "bundleVersion", version);
    plist_dict_set_item(version, "CFBundleShortVersionString", newPlistString(shortVersion));
    plist_dict_set_item(version, "CFBundleVersion", newPlistString(build));
    plist_dict_set_item(extension, "name",
                        newPlistString(lineString(reader, "name").value_or(identifier)));
    if (auto origin = reader.string("originPath"))
        plist_dict_set_item(extension, "originPath",
                            newPlistString(macPathText(*origin, reader.at("originPath"), paths)));
    plist_dict_set_item(extension, "uniqueID", newPlistString(stableUuid(identifier)));
    return owned.release();
}

}  // namespace

BuildStep parseSystemExtensions(const nlohmann::json& value, const std::string& pointer,
                                const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    auto extensions = std::shared_ptr<void>(plist_new_array(), plist_free);
    for (std::size_t i = 0; i < value.size(); ++i)
        plist_array_append_item(extensions.get(),
                                parseExtension(value[i], childPointer(pointer, i), paths));
    return [extensions, pointer](BuildContext& context) {
        plist_t database = plist_new_dict();
        plist_dict_set_item(database, "version", plist_new_uint(1));
        plist_dict_set_item(database, "extensions", plist_copy(extensions.get()));
        writePlistFile(context, state::kSystemExtensionsDatabase, database, PlistFormat::xml,
                       pointer);
    };
}

}  // namespace tarnwick::standin
