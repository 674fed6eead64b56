#pragma once

#include <optional>
#include <string>
#include <string_view>

// The fields of the advisory lines that the system's tools print, for showing
// them as fields. The lines are kept as the tools printed them (trimmed); these
// read them.
namespace tarnwick::ArtifactScanner {

// One row of `systemextensionsctl list`:
// "*\t*\tTEAMID\tcom.vendor.ext (1.0/14)\tName\t[activated enabled]".
struct SystemExtensionFields {
    bool enabled = false;
    bool active = false;
    std::string teamID;
    std::string bundleID;
    std::string version;  // "1.0/14": short version and build
    std::string name;
    std::string state;  // "activated enabled", without the brackets
};

// Nothing for a line that is not such a row (a header, a category line). The
// flags may have been trimmed away with the line's leading tabs: a missing one
// is an empty one.
std::optional<SystemExtensionFields> parseSystemExtensionLine(std::string_view line);

// One line of `pluginkit -m -A -D -v`:
// "+    com.vendor.ext(1.0)\tUUID\t2026-09-03 16:28:26 +0000\t/path/Ext.appex".
struct PluginFields {
    std::string election;  // "+" elected, "-" ignored, "!", "=", or empty
    std::string identifier;
    std::string version;
    std::string uuid;
    std::string timestamp;
    std::string path;
};

// Nothing for a line without "identifier(version)" at its start.
std::optional<PluginFields> parsePluginLine(std::string_view line);

// What an election mark means, for people: "enabled", "disabled", or the mark.
std::string pluginElectionText(std::string_view election);

}  // namespace tarnwick::ArtifactScanner
