#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/Host.h"

// Everything installed, indexed before the leftover scan looks at a single
// folder, and the fixed tables of names that are never leftovers.
namespace tarnwick::OrphanScanner {

// All strings lower case.
struct InstalledEcosystem {
    std::unordered_set<std::string> bundleIDs;
    std::unordered_set<std::string> foreignComponentIDs;
    std::unordered_set<std::string> vendorDomains;
    std::unordered_set<std::string> nameTokens;
    int indexedBundleCount = 0;
};

using NameTable = std::unordered_set<std::string_view>;
extern const NameTable genericVendorTokens;
extern const NameTable genericProductTokens;
extern const NameTable protectedFolderNames;
extern const NameTable standardSystemLibraryDirs;
extern const NameTable standardUserLibraryDirs;
extern const std::vector<std::string_view> protectedPrefixes;

bool startsWithProtectedPrefix(std::string_view lowercaseIdentifier);

// "com.acme" for "com.acme.widget.helper"; nothing with fewer than two pieces.
std::optional<std::string> vendorPrefix(std::string_view identifier);

InstalledEcosystem indexInstalledEcosystem(const Host& host);

bool isOwnedByInstalledApp(std::string_view candidateID, const InstalledEcosystem& eco);

}  // namespace tarnwick::OrphanScanner
