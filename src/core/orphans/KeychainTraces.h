#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/orphans/IdentifierMatching.h"
#include "core/orphans/LaunchServicesTraces.h"
#include "platform/Host.h"

// Passwords and certificates that vendors that are gone left in the login keychain.
namespace tarnwick::OrphanScanner {

// One item of `security dump-keychain`. Values are the bytes the listing
// encodes, whether it printed them quoted or in hexadecimal.
struct KeychainRecord {
    std::string classType;  // "genp", "inet", "0x80001000" or any other class text
    std::optional<std::string> label;
    std::optional<std::string> service;
    std::optional<std::string> account;
    std::optional<std::string> server;
    std::optional<std::string> securityDomain;
    // Every attribute that identifies an item of this class was listed in a
    // form whose bytes are certain, so a deletion can name exactly this item.
    bool identityExact = false;

    bool operator==(const KeychainRecord&) const = default;
};

inline constexpr std::string_view certificateClass = "0x80001000";

std::vector<KeychainRecord> parseKeychainDump(std::string_view listing);

// Text for matching and titles: the value itself when it is UTF-8, else with
// each malformed byte shown as U+FFFD.
std::string keychainDisplayText(std::string_view value);

void scanLoginKeychainTraces(const Host& host, const std::vector<VendorSeed>& seeds,
                             const AddItem& addItem);

// `security dump-keychain` of the login keychain; none when there is no login keychain.
std::optional<CommandResult> runKeychainDump(const Host& host);
// With the listing already made. An item whose service or account an installed
// application owns (`ownedByInstalled`, given a lower-cased identifier) is never reported.
void scanLoginKeychainTraces(const Host& host, const std::vector<VendorSeed>& seeds,
                             const AddItem& addItem, const CommandResult& dump,
                             const std::function<bool(std::string_view)>& ownedByInstalled);

}  // namespace tarnwick::OrphanScanner
