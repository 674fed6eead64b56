#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Host.h"

// Everything installed, indexed before the leftover scan looks at a single
// folder, and the fixed tables of names that are never leftovers.
namespace tarnwick::OrphanScanner {

// One installed application or preference pane, as a plan sees its neighbours.
struct InstalledBundle {
    std::string path;
    std::string name;                      // the bundle's name without its extension
    std::string identifier;                // lower case
    std::vector<std::string> embeddedIDs;  // lower case
};

// All strings lower case, except the bundles' paths and names.
struct InstalledEcosystem {
    std::vector<InstalledBundle> bundles;  // top-level bundles with an identifier, in index order
    std::unordered_set<std::string> bundleIDs;
    std::unordered_set<std::string> foreignComponentIDs;
    std::unordered_set<std::string> vendorDomains;
    std::unordered_set<std::string> nameTokens;
    // Words an installed application's files are named by beyond its identifiers: its
    // name (whole, without spaces, without a version, its first word), its vendor words.
    std::unordered_set<std::string> ownerWords;
    // Per vendor domain of an installed bundle or of a bundle inside one, the words its
    // products are named by (third labels, names).
    std::unordered_map<std::string, std::vector<std::string>> productsByDomain;
    // For the identifier rules without a walk over every identifier: each proper prefix of
    // an installed identifier that ends before a ".", and its first three labels.
    std::unordered_set<std::string> identifierPrefixes;
    std::unordered_set<std::string> firstThreeLabels;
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

// Folders of the system and of Apple's own applications that no name ever matches
// ("AddressBook", "MobileSync", "CloudDocs", "Knowledge", "Dock", …), lower-cased.
bool isAppleFolderName(std::string_view lowercaseName);
// Dotfiles and folders of well-known tools in the home folder that belong to no
// application (".ssh", ".gnupg", ".config", ".Trash" …), lower-cased with the dot.
bool isWellKnownDotfile(std::string_view lowercaseName);

// "com.acme" for "com.acme.widget.helper"; nothing with fewer than two pieces.
std::optional<std::string> vendorPrefix(std::string_view identifier);

InstalledEcosystem indexInstalledEcosystem(const Host& host);
// With bundles that are installed though discovery does not list them.
InstalledEcosystem indexInstalledEcosystem(const Host& host,
                                           const std::vector<std::string>& registeredBundles);

// The index with more bundles that are installed though discovery does not list them.
InstalledEcosystem withMoreBundles(const Host& host, InstalledEcosystem eco,
                                   const std::vector<std::string>& bundles);

// Bundles LaunchServices has registered at a path that still exists, outside the
// folders discovery looks in ("~/Desktop/Portable.app"), from `lsregister -dump`.
std::vector<std::string> registeredExistingBundles(const Host& host, std::string_view dump);

bool isOwnedByInstalledApp(std::string_view candidateID, const InstalledEcosystem& eco);

// What an installed application owns beyond its identifiers: a variant of its
// identifier ("com.acme.app-preferences"), its vendor's helpers, versions and products
// ("com.acme.crashreporter", "com.acme.3"), a vendor alias ("com.getacme.x" while
// Acme is installed), an identifier naming it ("org.vendor.acme").
bool isOwnedBeyondIdentifiers(std::string_view candidateID, const InstalledEcosystem& eco);
// A name an installed application's name or vendor word is (lower case).
bool isInstalledOwnerWord(std::string_view lowercaseName, const InstalledEcosystem& eco);

}  // namespace tarnwick::OrphanScanner
