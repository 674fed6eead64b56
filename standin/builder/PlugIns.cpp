#include <memory>

#include "standin/builder/BuildFailure.h"
#include "standin/builder/Registrations.h"
#include "standin/builder/StateFiles.h"
#include "standin/common/SimulatedState.h"
#include "standin/common/StableUuid.h"

namespace tarnwick::standin {

namespace {

// 2024-01-01T00:00:00Z, when a description names no registration time.
constexpr std::int64_t kDefaultTimestamp = 1704067200;

// The bundle holding a plug-in: the path up to its outermost ".app", else the
// plug-in's own folder.
std::string parentBundle(const std::string& path) {
    const auto app = path.find(".app/");
    return app == std::string::npos ? path.substr(0, path.rfind('/')) : path.substr(0, app + 4);
}

plist_t parsePlugIn(const nlohmann::json& value, const std::string& pointer,
                    const MacPaths& paths) {
    ObjectReader reader(value, pointer,
                        {"identifier", "version", "path", "protocol", "election", "uuid",
                         "timestamp", "parentBundle"});
    const std::string identifier = requiredLineString(reader, "identifier");
    const std::string path = macPathText(reader.requiredString("path"), reader.at("path"), paths);
    // Owned until complete, so a failing member leaks nothing.
    PlistHandle owned(plist_new_dict());
    plist_t plugin = owned.get();
    plist_dict_set_item(plugin, "identifier", newPlistString(identifier));
    plist_dict_set_item(plugin, "version",
                        newPlistString(lineString(reader, "version").value_or("1.0")));
    plist_dict_set_item(plugin, "path", newPlistString(path));
    plist_dict_set_item(
        plugin, "protocol",
        newPlistString(lineString(reader, "protocol").value_or("com.apple.services")));
    plist_dict_set_item(
        plugin, "election",
        newPlistString(
            reader.choice("election", {"use", "ignore", "debug", "superseded", "default"})
                .value_or("use")));
    plist_dict_set_item(
        plugin, "uuid",
        newPlistString(lineString(reader, "uuid").value_or(stableUuid(identifier + "\n" + path))));
    plist_dict_set_item(plugin, "timestamp",
                        plistDate(utcDate(reader, "timestamp").value_or(kDefaultTimestamp)));
    const std::string parent =
        reader.has("parentBundle")
            ? macPathText(*reader.string("parentBundle"), reader.at("parentBundle"), paths)
            : parentBundle(path);
    plist_dict_set_item(plugin, "parentBundle", newPlistString(parent));
    return owned.release();
}

}  // namespace

BuildStep parsePlugIns(const nlohmann::json& value, const std::string& pointer,
                       const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    auto plugins = std::shared_ptr<void>(plist_new_array(), plist_free);
    for (std::size_t i = 0; i < value.size(); ++i)
        plist_array_append_item(plugins.get(),
                                parsePlugIn(value[i], childPointer(pointer, i), paths));
    return [plugins, pointer](BuildContext& context) {
        plist_t registry = plist_new_dict();
        plist_dict_set_item(registry, "plugins", plist_copy(plugins.get()));
        writePlistFile(context, state::kPlugInRegistry, registry, PlistFormat::xml, pointer);
    };
}

}  // namespace tarnwick::standin
