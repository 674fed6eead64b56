#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Attributing traces to vendors by name: identifiers read from file names,
// tokens matched at word boundaries, grouping keys and display names.
namespace tarnwick::OrphanScanner {

// What the leftover scan learns about one uninstalled vendor.
struct VendorSeed {
    std::string vendorDomain;                    // "com.acme", the seed's key
    std::string vendorToken;                     // "acme": 4+ characters, never generic
    std::set<std::string> productTokens;         // third components, 4+ characters, not generic
    std::set<std::string> groupComponentTokens;  // third components of group containers, 3+
    // Names of the vendor's gone applications as LaunchServices registered them
    // ("sublime text", "sublimetext"), lower case.
    std::set<std::string> appNames;
    // "jetbrains/toolbox": a gone application's name without its vendor's word, found only
    // inside the vendor's folder.
    std::set<std::string> namesInVendorFolder;

    // The vendor token followed by the product tokens.
    std::vector<std::string> tokens() const;
    // The tokens followed by the application names.
    std::vector<std::string> tokensAndNames() const;
    bool operator==(const VendorSeed&) const = default;
};

extern const std::vector<std::string_view> reverseDNSPrefixes;
extern const std::vector<std::string_view> droppedNameSuffixes;

// The reverse-DNS identifier a folder or file name carries, in the case given.
std::optional<std::string> extractReverseDNSID(std::string_view name, bool stripGroupPrefix);
// The application a WebKit folder such as "com.apple.WebKit.Networking+com.acme.app" serves.
std::optional<std::string> extractWebKitCompoundBundleID(std::string_view name);
bool isAppleTeamID(std::string_view value);
// "AcmeSync" and "acme-sync" start with the token "acme"; "acmesync" does not.
bool matchesTokenPrefix(std::string_view entryName, std::string_view token);
// Some word of the text (letters and digits) is the token or starts with it at a boundary.
bool matchesWordOrPrefix(std::string_view text, std::string_view token);
std::string canonicalGroupKey(std::string_view identifier);
std::string friendlyName(std::string_view groupKey);
// Whether the first 4096 bytes of a log file mention the vendor. Reads regular files only.
bool fileHeaderReferencesVendor(const std::string& path, const VendorSeed& seed,
                                const std::optional<std::string>& componentToken);

// The lower-cased name is `key`, or `key` followed by ".", by a version ("sublime text 3",
// "intellijidea2026.2"), or by a variant in parentheses ("sublime text (safe mode)").
bool matchesNameWithVersion(std::string_view lowerName, std::string_view key);

// Length in characters (code points) of UTF-8 text.
std::size_t characterCount(std::string_view text);

}  // namespace tarnwick::OrphanScanner
