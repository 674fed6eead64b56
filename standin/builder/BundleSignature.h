#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "standin/builder/BuildContext.h"

namespace tarnwick::standin {

// How a bundle is signed, as the description says:
//   "signature": "unsigned" | "valid" | "modified"
//   "signature": {"state": …, "identifier": …, "teamIdentifier": "ABCDE12345" | "not set" | null,
//                 "authority": [...], "entitlements": {...}, "entitlementsLeadingText": "…",
//                 "strictError": "…", "format": "…", "modifiedFile": "Contents/…"}
struct SignatureDescription {
    enum class State { valid, modified, unsigned_ };
    State state = State::valid;
    std::string pointer;
    std::optional<std::string> identifier;
    std::optional<std::string> teamIdentifier = "not set";
    std::optional<std::vector<std::string>> authorities;
    std::string entitlementsXml;  // empty when the bundle has no entitlements
    std::string entitlementsLeadingText;
    std::optional<std::string> strictError;
    std::optional<std::string> format;
    std::optional<std::string> modifiedFile;  // relative to the bundle

    static SignatureDescription parse(const nlohmann::json& value, const std::string& pointer);
};

// What the signature of one bundle needs to know about the bundle.
struct SignedBundle {
    std::string path;               // relative to the root
    std::string signatureFolder;    // relative to the bundle
    std::string contentRoot;        // relative to the bundle ("" for a flat bundle)
    std::string defaultIdentifier;  // CFBundleIdentifier, else the bundle's name
    std::string displayName;        // for the default authority
    std::string mainExecutable;     // relative to the bundle; may be empty
    std::int64_t infoPlistEntries = 0;
    bool isApplication = false;
};

// Signs the finished bundle: writes the identity and entitlements, seals every
// file, and for a "modified" signature changes one sealed resource afterwards.
void signBundle(BuildContext& context, const SignatureDescription& described,
                const SignedBundle& bundle);

}  // namespace tarnwick::standin
