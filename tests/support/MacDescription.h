#pragma once

#include <nlohmann/json.hpp>
#include <string>

// Entries of a simulated Mac's description, for tests that write one inline.
namespace tarnwick::testing::description {

// An application bundle known by its identifier alone.
inline nlohmann::json app(const std::string& path, const std::string& identifier) {
    return {{"path", path}, {"info", {{"CFBundleIdentifier", identifier}}}};
}

// An empty folder.
inline nlohmann::json dir(const std::string& path) {
    return {{"path", path}};
}

}  // namespace tarnwick::testing::description
