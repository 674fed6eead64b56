#include "standin/common/SystemStateStore.h"

#include <nlohmann/json.hpp>

#include "platform/JsonNesting.h"

namespace tarnwick::standin {

namespace {

constexpr std::string_view kLaunchServicesFormat = "tarnwick simulated LaunchServices database";
constexpr std::string_view kKeychainFormat = "tarnwick simulated keychain";

std::string toHex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = value(hex[i]);
        const int low = value(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

std::optional<nlohmann::json> parseJson(std::string_view text, std::string_view format) {
    if (platform::excessiveJsonNesting(text)) return std::nullopt;
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.value("format", "") != format)
        return std::nullopt;
    return json;
}

}  // namespace

std::string launchServicesDatabasePath(std::string_view userCacheDir) {
    constexpr std::string_view kDatabase =
        "0/com.apple.LaunchServices.dv/com.apple.LaunchServices-5000-v2.csstore";
    const auto slash = userCacheDir.rfind('/');
    if (slash == std::string_view::npos) return "private/var/db/" + std::string(kDatabase);
    return std::string(userCacheDir.substr(0, slash + 1)) + std::string(kDatabase);
}

std::string encodeLaunchServicesDatabase(const std::vector<LaunchServicesRegistration>& records) {
    nlohmann::json list = nlohmann::json::array();
    // Paths may hold any bytes; hexadecimal keeps them exact in JSON.
    for (const auto& r : records)
        list.push_back({{"path", toHex(r.path)},
                        {"identifier", toHex(r.identifier)},
                        {"name", toHex(r.name)},
                        {"version", toHex(r.version)},
                        {"handle", r.handle}});
    return nlohmann::json{{"format", kLaunchServicesFormat}, {"records", list}}.dump(1) + "\n";
}

std::optional<std::vector<LaunchServicesRegistration>> decodeLaunchServicesDatabase(
    std::string_view text) {
    const auto json = parseJson(text, kLaunchServicesFormat);
    if (!json || !json->contains("records") || !(*json)["records"].is_array()) return std::nullopt;
    std::vector<LaunchServicesRegistration> records;
    for (const auto& entry : (*json)["records"]) {
        if (!entry.is_object()) return std::nullopt;
        LaunchServicesRegistration r;
        for (auto [key, field] :
             {std::pair{"path", &r.path}, std::pair{"identifier", &r.identifier},
              std::pair{"name", &r.name}, std::pair{"version", &r.version}}) {
            if (!entry.contains(key) || !entry[key].is_string()) return std::nullopt;
            auto bytes = fromHex(entry[key].get<std::string>());
            if (!bytes) return std::nullopt;
            *field = std::move(*bytes);
        }
        if (!entry.contains("handle") || !entry["handle"].is_number_unsigned()) return std::nullopt;
        r.handle = entry["handle"].get<unsigned>();
        records.push_back(std::move(r));
    }
    return records;
}

std::string encodeKeychain(const std::vector<KeychainItem>& items) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : items) {
        nlohmann::json attributes = nlohmann::json::object();
        for (const auto& [code, bytes] : item.attributes) attributes[code] = toHex(bytes);
        list.push_back({{"class", item.itemClass}, {"attributes", attributes}});
    }
    return nlohmann::json{{"format", kKeychainFormat}, {"items", list}}.dump(1) + "\n";
}

std::optional<std::vector<KeychainItem>> decodeKeychain(std::string_view text) {
    const auto json = parseJson(text, kKeychainFormat);
    if (!json || !json->contains("items") || !(*json)["items"].is_array()) return std::nullopt;
    std::vector<KeychainItem> items;
    for (const auto& entry : (*json)["items"]) {
        if (!entry.is_object() || !entry.contains("class") || !entry["class"].is_string() ||
            !entry.contains("attributes") || !entry["attributes"].is_object())
            return std::nullopt;
        KeychainItem item;
        item.itemClass = entry["class"].get<std::string>();
        for (const auto& [code, value] : entry["attributes"].items()) {
            if (!value.is_string()) return std::nullopt;
            auto bytes = fromHex(value.get<std::string>());
            if (!bytes) return std::nullopt;
            item.attributes[code] = std::move(*bytes);
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace tarnwick::standin
