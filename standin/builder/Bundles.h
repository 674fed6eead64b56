#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "standin/builder/BuildContext.h"
#include "standin/builder/BundleSignature.h"
#include "standin/builder/TreeEntries.h"

namespace tarnwick::standin {

// One bundle of the description (an application or an embedded bundle) and
// everything inside it.
struct BundleDescription {
    enum class Layout { mac, wrapped, flat };
    enum class InfoPlist { present, none, malformed };
    enum class Executable { placeholder, program, none };

    std::string pointer;
    std::string path;  // relative to the root
    Layout layout = Layout::mac;
    InfoPlist infoPlist = InfoPlist::present;
    std::string infoBytes;  // the serialized Info.plist
    std::int64_t infoEntries = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> executableName;  // CFBundleExecutable
    std::optional<std::string> bundleName;      // CFBundleName
    std::string wrapperInner;                   // the inner bundle's name in Wrapper/
    std::optional<std::string> wrappedBundleLink;
    Executable executable = Executable::placeholder;
    std::optional<SignatureDescription> signature;
    // "icon": an .icns written to Contents/Resources under CFBundleIconFile.
    std::optional<std::uint32_t> iconColor;
    std::string iconFile;  // relative to the bundle
    TreeEntries contents;
    std::vector<BundleDescription> embedded;

    // Parses a bundle whose "path" `resolve` turns into a root-relative path.
    static BundleDescription parse(const nlohmann::json& value, const std::string& pointer,
                                   const PathResolver& resolve, const MacPaths& paths);

    // The folder that plays the role of Contents, relative to the bundle ("" for a flat bundle).
    std::string contentRoot() const;
    // The main executable relative to the bundle, when the bundle has one.
    std::optional<std::string> mainExecutable() const;
    void build(BuildContext& context) const;
};

// The "apps" member: an array of bundles placed at Mac paths.
BuildStep parseApps(const nlohmann::json& value, const std::string& pointer, const MacPaths& paths);

}  // namespace tarnwick::standin
