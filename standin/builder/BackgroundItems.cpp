#include <map>
#include <memory>

#include "standin/builder/BuildFailure.h"
#include "standin/builder/Registrations.h"
#include "standin/builder/StateFiles.h"
#include "standin/common/SimulatedState.h"
#include "standin/common/StableUuid.h"

namespace tarnwick::standin {

namespace {

// The item types of Background Task Management and their codes.
const std::map<std::string, unsigned, std::less<>> kTypeCodes = {
    {"app", 0x2},
    {"login item", 0x4},
    {"agent", 0x8},
    {"daemon", 0x10},
    {"developer", 0x20},
    {"legacy agent", 0x10008},
    {"legacy daemon", 0x10010},
};

std::vector<std::string> lineStrings(const ObjectReader& reader, std::string_view key) {
    std::vector<std::string> items;
    const auto values = reader.array(key);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string at = childPointer(reader.at(key), i);
        if (!values[i]->is_string()) fail(at, "must be a string");
        std::string text = values[i]->get<std::string>();
        for (unsigned char c : text)
            if (c < 0x20 || c == 0x7f) fail(at, "must be one line without control characters");
        items.push_back(std::move(text));
    }
    return items;
}

plist_t parseItem(const nlohmann::json& value, const std::string& pointer, const MacPaths& paths) {
    ObjectReader reader(
        value, pointer,
        {"type", "name", "developerName", "teamIdentifier", "identifier", "url", "executablePath",
         "bundleIdentifier", "parentIdentifier", "associatedBundleIdentifiers", "embeddedItems",
         "disposition", "uid", "uuid"});
    const std::string type = nonEmptyString(reader, "type");
    const auto code = kTypeCodes.find(type);
    if (code == kTypeCodes.end()) {
        std::string known;
        for (const auto& [name, value] : kTypeCodes)
            known += (known.empty() ? "\"" : ", \"") + name + "\"";
        fail(reader.at("type"), "must be one of " + known + ", not \"" + type + "\"");
    }
    const std::string identifier = requiredLineString(reader, "identifier");
    const std::string name = lineString(reader, "name").value_or(identifier);

    // Owned until complete, so a failing member leaks nothing.
    PlistHandle owned(plist_new_dict());
    plist_t item = owned.get();
    plist_dict_set_item(item, "type", newPlistString(type));
    plist_dict_set_item(item, "typeCode", plist_new_uint(code->second));
    plist_dict_set_item(item, "name", newPlistString(name));
    // A developer item is named by its developer; the others by their type and identifier.
    plist_dict_set_item(item, "identifier",
                        newPlistString(type == "developer" ? identifier
                                                           : std::to_string(code->second & 0xffff) +
                                                                 "." + identifier));
    plist_dict_set_item(
        item, "uuid",
        newPlistString(lineString(reader, "uuid").value_or(stableUuid(type + "\n" + identifier))));
    for (const char* key :
         {"developerName", "teamIdentifier", "bundleIdentifier", "parentIdentifier"})
        if (auto text = lineString(reader, key))
            plist_dict_set_item(item, key, newPlistString(*text));
    if (auto url = lineString(reader, "url")) {
        // A Mac path becomes a file URL; anything else (a path inside the
        // parent bundle, "Contents/Library/LoginItems/H.app") stays as written.
        if (url->starts_with("/") || url->starts_with("~")) {
            std::string path = macPathText(*url, reader.at("url"), paths);
            if (url->ends_with("/") && path != "/") path += "/";
            plist_dict_set_item(item, "path", newPlistString(path));
        } else {
            plist_dict_set_item(item, "relativeURL", newPlistString(*url));
        }
    }
    if (auto executable = reader.string("executablePath"))
        plist_dict_set_item(
            item, "executablePath",
            newPlistString(macPathText(*executable, reader.at("executablePath"), paths)));
    if (reader.has("associatedBundleIdentifiers"))
        plist_dict_set_item(item, "associatedBundleIdentifiers",
                            plistStringArray(lineStrings(reader, "associatedBundleIdentifiers")));
    if (reader.has("embeddedItems"))
        plist_dict_set_item(item, "embeddedItems",
                            plistStringArray(lineStrings(reader, "embeddedItems")));

    std::map<std::string, bool> flags = {
        {"enabled", true}, {"allowed", true}, {"visible", true}, {"notified", true}};
    if (const auto* given = reader.find("disposition")) {
        ObjectReader flagsReader(*given, reader.at("disposition"),
                                 {"enabled", "allowed", "visible", "notified"});
        for (auto& [flag, on] : flags) on = flagsReader.boolean(flag).value_or(on);
    }
    plist_t disposition = plist_new_dict();
    for (const auto& [flag, on] : flags)
        plist_dict_set_item(disposition, flag.c_str(), plist_new_bool(on));
    plist_dict_set_item(item, "disposition", disposition);

    const auto uid = reader.integer("uid").value_or(state::kMacUserId);
    if (uid < -2 || uid > 0x7fffffff) fail(reader.at("uid"), "is not a user id");
    plist_dict_set_item(item, "uid", plist_new_uint(static_cast<std::uint64_t>(uid)));
    return owned.release();
}

}  // namespace

BuildStep parseBackgroundItems(const nlohmann::json& value, const std::string& pointer,
                               const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    auto items = std::shared_ptr<void>(plist_new_array(), plist_free);
    for (std::size_t i = 0; i < value.size(); ++i)
        plist_array_append_item(items.get(), parseItem(value[i], childPointer(pointer, i), paths));
    return [items, pointer](BuildContext& context) {
        plist_t store = plist_new_dict();
        plist_dict_set_item(store, "items", plist_copy(items.get()));
        writePlistFile(context, state::kBackgroundItems, store, PlistFormat::xml, pointer);
    };
}

}  // namespace tarnwick::standin
