#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::standin {

// A simulated signature lives inside the bundle it signs, in a folder named
// like the real one, so that it travels with the bundle when it is moved:
//   _CodeSignature/CodeDirectory     the signing identity (XML property list)
//   _CodeSignature/CodeEntitlements  the entitlements (XML property list), when there are any
//   _CodeSignature/CodeResources     the seal: a digest of every file of the bundle
inline constexpr std::string_view kSignatureFolderName = "_CodeSignature";
inline constexpr std::string_view kCodeDirectoryName = "CodeDirectory";
inline constexpr std::string_view kEntitlementsName = "CodeEntitlements";
inline constexpr std::string_view kResourcesName = "CodeResources";

struct SignatureRecord {
    std::string identifier;
    // The team as the tool prints it ("not set" included); no line at all when absent.
    std::optional<std::string> teamIdentifier;
    std::vector<std::string> authorities;  // empty for an ad-hoc signature
    std::string format;                    // "app bundle with Mach-O thin (arm64)"
    std::string mainExecutable;            // relative to the bundle; may be empty
    std::int64_t infoPlistEntries = 0;
    // Why a strict verification fails although the signature is otherwise intact.
    std::optional<std::string> strictError;
    // Text printed before the entitlements property list.
    std::string entitlementsLeadingText;

    bool operator==(const SignatureRecord&) const = default;
};

std::string encodeSignatureRecord(const SignatureRecord& record);
std::optional<SignatureRecord> decodeSignatureRecord(std::string_view bytes);

// The signature folder of the bundle at `bundlePath`, relative to the bundle,
// in the places where the builder puts it: Contents/_CodeSignature for a Mac
// bundle, <Wrapper/Inner.app>/_CodeSignature for a wrapped one,
// _CodeSignature at the root of a flat one. Nothing when the bundle is unsigned.
std::optional<std::string> findSignatureFolder(const std::string& bundlePath);

}  // namespace tarnwick::standin
