#include "standin/builder/SystemDatabases.h"

#include <sys/stat.h>

#include <memory>

#include "standin/builder/BuildFailure.h"
#include "standin/builder/DescriptionReader.h"
#include "standin/builder/PlistValue.h"

namespace tarnwick::standin {

namespace {

constexpr std::string_view kHandlerPreferences =
    "Library/Preferences/com.apple.LaunchServices/com.apple.launchservices.secure.plist";
constexpr std::string_view kDefaultItemDate = "20240815143209Z";

// A keychain attribute: text, or {"hex": "..."} for bytes of any kind.
std::string attributeBytes(const nlohmann::json& value, const std::string& pointer) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() && value.size() == 1 && value.contains("hex") &&
        value["hex"].is_string()) {
        const std::string hex = value["hex"].get<std::string>();
        std::string bytes;
        auto digit = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (hex.size() % 2 != 0) fail(pointer, "hex must have an even number of digits");
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            const int high = digit(hex[i]);
            const int low = digit(hex[i + 1]);
            if (high < 0 || low < 0) fail(pointer, "hex holds a character that is no digit");
            bytes += static_cast<char>(high * 16 + low);
        }
        return bytes;
    }
    fail(pointer, "must be a string or {\"hex\": \"…\"}, not " + describeJsonType(value));
}

std::string uint32Bytes(std::uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

// Certificates carry DER blobs; a digest of the label stands in for them.
std::string digestBytes(std::string_view text, std::size_t length, std::uint64_t salt) {
    std::uint64_t h = 1469598103934665603ull ^ salt;
    std::string out;
    while (out.size() < length) {
        for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
        h = (h ^ out.size()) * 1099511628211ull;
        out += static_cast<char>(h >> 56);
    }
    return out;
}

std::string distinguishedName(std::string_view commonName) {
    // A tiny DER name: SEQUENCE { SET { SEQUENCE { OID 2.5.4.3, UTF8String } } }.
    std::string cn = "\x0c" + std::string(1, static_cast<char>(commonName.size() & 0x7f)) +
                     std::string(commonName.substr(0, 127));
    std::string attribute = std::string("\x06\x03\x55\x04\x03", 5) + cn;
    std::string sequence = "\x30" + std::string(1, static_cast<char>(attribute.size())) + attribute;
    std::string set = "\x31" + std::string(1, static_cast<char>(sequence.size())) + sequence;
    return "\x30" + std::string(1, static_cast<char>(set.size() & 0x7f)) + set;
}

KeychainItem parseKeychainItem(const nlohmann::json& value, const std::string& pointer) {
    ObjectReader reader(
        value, pointer,
        {"class", "label", "service", "account", "server", "securityDomain", "description",
         "comment", "creator", "protocol", "port", "path", "created"});
    KeychainItem item;
    reader.requiredString("class");
    const std::string itemClass =
        *reader.choice("class", {"genericPassword", "internetPassword", "certificate"});
    item.itemClass = itemClass == "genericPassword"    ? "genp"
                     : itemClass == "internetPassword" ? "inet"
                                                       : "cert";
    auto set = [&](std::string_view key, const char* code) {
        if (const auto* v = reader.find(key))
            item.attributes[code] = attributeBytes(*v, reader.at(key));
    };
    set("label", "labl");
    if (item.itemClass == "cert") {
        for (const char* key : {"service", "account", "server", "securityDomain", "description",
                                "comment", "creator", "protocol", "port", "path"})
            if (reader.has(key)) fail(reader.at(key), "a certificate has no such attribute");
        const std::string label = item.attributes.contains("labl") ? item.attributes["labl"] : "";
        item.attributes["alis"] = label;
        item.attributes["cenc"] = uint32Bytes(3);
        item.attributes["ctyp"] = uint32Bytes(1);
        item.attributes["hpky"] = digestBytes(label, 20, 1);
        item.attributes["issu"] = distinguishedName("Developer ID Certification Authority");
        item.attributes["skid"] = digestBytes(label, 20, 2);
        item.attributes["snbr"] = digestBytes(label, 8, 3);
        item.attributes["subj"] = distinguishedName(label);
        return item;
    }
    set("account", "acct");
    set("description", "desc");
    set("comment", "icmt");
    if (auto creator = reader.string("creator")) {
        if (creator->size() != 4) fail(reader.at("creator"), "must be a four-character code");
        item.attributes["crtr"] = *creator;
    }
    if (item.itemClass == "genp") {
        for (const char* key : {"server", "securityDomain", "protocol", "port", "path"})
            if (reader.has(key)) fail(reader.at(key), "a generic password has no such attribute");
        set("service", "svce");
    } else {
        if (reader.has("service")) fail(reader.at("service"), "an internet password has a server");
        set("server", "srvr");
        set("securityDomain", "sdmn");
        set("path", "path");
        const std::string protocol = reader.string("protocol").value_or("htps");
        if (protocol.size() != 4) fail(reader.at("protocol"), "must be a four-character code");
        item.attributes["ptcl"] = protocol;
        const auto port = reader.integer("port").value_or(0);
        if (port < 0 || port > 65535) fail(reader.at("port"), "must be a port number");
        item.attributes["port"] = uint32Bytes(static_cast<std::uint32_t>(port));
        item.attributes["atyp"] = "dflt";
    }
    std::string created = reader.string("created").value_or(std::string(kDefaultItemDate));
    if (created.size() != 15 || created.back() != 'Z')
        fail(reader.at("created"), "must be a time written as 20240815143209Z");
    created.push_back('\0');
    item.attributes["cdat"] = created;
    item.attributes["mdat"] = created;
    return item;
}

bool existsInTree(BuildContext& context, const std::string& relative) {
    struct stat status {};
    return ::lstat(context.tree.onDisk(relative).c_str(), &status) == 0;
}

}  // namespace

BuildStep parseKeychainItems(const nlohmann::json& value, const std::string& pointer,
                             const MacPaths&) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    auto items = std::make_shared<std::vector<KeychainItem>>();
    for (std::size_t i = 0; i < value.size(); ++i)
        items->push_back(parseKeychainItem(value[i], childPointer(pointer, i)));
    return [items](BuildContext& context) {
        context.keychainItems.insert(context.keychainItems.end(), items->begin(), items->end());
    };
}

BuildStep parseLaunchServicesRegistrations(const nlohmann::json& value, const std::string& pointer,
                                           const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    auto records = std::make_shared<std::vector<LaunchServicesRegistration>>();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string at = childPointer(pointer, i);
        ObjectReader reader(value[i], at, {"path", "identifier", "name", "version"});
        const std::string path =
            "/" + paths.rootRelative(reader.requiredString("path"), reader.at("path"));
        const std::string base = path.substr(path.rfind('/') + 1);
        records->push_back({path, reader.string("identifier").value_or(""),
                            reader.string("name").value_or(base.substr(0, base.rfind('.'))),
                            reader.string("version").value_or(""), 0});
    }
    return [records](BuildContext& context) {
        context.launchServicesRegistrations.insert(context.launchServicesRegistrations.end(),
                                                   records->begin(), records->end());
    };
}

BuildStep parseHandlerBindings(const nlohmann::json& value, const std::string& pointer,
                               const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    for (std::size_t i = 0; i < value.size(); ++i)
        if (!value[i].is_object())
            fail(childPointer(pointer, i), "must be an object (one LSHandlers entry)");
    PlistHandle document = plistFromJson(nlohmann::json{{"LSHandlers", value}}, pointer);
    auto bytes = std::make_shared<std::string>(serializePlist(document.get(), PlistFormat::binary));
    const std::string file = paths.home + "/" + std::string(kHandlerPreferences);
    return [bytes, file](BuildContext& context) {
        atLocation("", [&] {
            context.tree.makeDirectories(file.substr(0, file.rfind('/')));
            context.tree.writeFile(file, *bytes, 0600);
        });
    };
}

void writeSystemDatabases(BuildContext& context) {
    const std::string keychain = context.paths.home + "/" + std::string(kLoginKeychainPath);
    const std::string database = launchServicesDatabasePath(context.paths.userCacheDir);
    atLocation("", [&] {
        if (!existsInTree(context, keychain)) {
            context.tree.makeDirectories(keychain.substr(0, keychain.rfind('/')));
            context.tree.writeFile(keychain, encodeKeychain(context.keychainItems), 0600);
        }
        if (!existsInTree(context, database)) {
            // Handles as the real database hands them out: increasing, never reused.
            unsigned handle = 0x1a000;
            for (auto& record : context.launchServicesRegistrations) record.handle = handle += 0x2c;
            context.tree.makeDirectories(database.substr(0, database.rfind('/')));
            context.tree.writeFile(
                database, encodeLaunchServicesDatabase(context.launchServicesRegistrations));
        }
    });
}

}  // namespace tarnwick::standin
