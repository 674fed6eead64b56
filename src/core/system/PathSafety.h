#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/Host.h"

namespace tarnwick::PathSafety {

struct [[nodiscard]] ValidationResult {
    bool isSafe = false;
    std::string reason;  // "OK" when safe

    bool operator==(const ValidationResult&) const = default;
};

// The last gate before anything is moved. A protected place is refused
// however the path spells it (letter case, "/private", "." and "..", links in
// its folders); on a simulated Mac nothing outside that Mac passes.
ValidationResult validateForDeletion(const Host& host, const std::string& path,
                                     bool allowUnreadableRootOwnedDir);

// Folders that must never go as a whole, resolved through the host. The real
// "/" is always among them.
std::unordered_set<std::string> protectedRoots(const Host& host);

[[nodiscard]] bool isThirdPartyWebKitDarwinCache(const Host& host, const std::string& path);

// The live mount table's mounted-on paths; nothing when it cannot be read.
[[nodiscard]] std::optional<std::vector<std::string>> activeMountPoints();

// A plain third-party receipt identifier: ASCII letters, digits, ".", "-" and "_",
// not starting with "-", at most 255 characters, none of the system's prefixes.
[[nodiscard]] bool isSafePkgReceiptID(std::string_view receiptID);

}  // namespace tarnwick::PathSafety
