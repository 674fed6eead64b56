#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// State of the simulated Mac that macOS keeps in databases of its own, stored
// as small JSON documents where the real database lives, so the builder writes
// it and the stand-in tools read and change it.
namespace tarnwick::standin {

// --- LaunchServices database ---

// Where macOS keeps the database: beside the per-user cache folder ".../C", in
// ".../0/com.apple.LaunchServices.dv/com.apple.LaunchServices-5000-v2.csstore".
// Given the cache folder (relative to the root, or on disk), the database in the
// same form; without one, a path relative to the root.
std::string launchServicesDatabasePath(std::string_view userCacheDir);

struct LaunchServicesRegistration {
    std::string path;  // the Mac's own path of the bundle, as registered
    std::string identifier;
    std::string name;
    std::string version;
    unsigned handle = 0;  // the record's handle in the dump

    bool operator==(const LaunchServicesRegistration&) const = default;
};

std::string encodeLaunchServicesDatabase(const std::vector<LaunchServicesRegistration>& records);
// Nothing when the text is no database.
std::optional<std::vector<LaunchServicesRegistration>> decodeLaunchServicesDatabase(
    std::string_view text);

// --- Keychains ---

inline constexpr std::string_view kLoginKeychainPath = "Library/Keychains/login.keychain-db";

// One keychain item: its class ("genp", "inet", "cert") and its attributes by
// four-character code ("labl", "svce", "acct", "srvr", "sdmn", "ptcl", "port",
// "cdat" …) holding the attribute's bytes; a missing code is an absent value.
struct KeychainItem {
    std::string itemClass;
    std::map<std::string, std::string> attributes;

    bool operator==(const KeychainItem&) const = default;
};

std::string encodeKeychain(const std::vector<KeychainItem>& items);
std::optional<std::vector<KeychainItem>> decodeKeychain(std::string_view text);

}  // namespace tarnwick::standin
