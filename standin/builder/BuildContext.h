#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "standin/builder/MacPaths.h"
#include "standin/builder/SafeTree.h"
#include "standin/builder/SimulatedMacBuilder.h"
#include "standin/common/SystemStateStore.h"

namespace tarnwick::standin {

// What every part of a build writes with.
struct BuildContext {
    SafeTree& tree;
    const MacPaths& paths;
    const BuildOptions& options;
    // Permission modes are set last, deepest first, so that a folder made
    // read-only does not stop the build from filling it.
    std::vector<std::pair<std::string, unsigned>> pendingModes;
    // What the Mac's own databases hold, written once every section is built:
    // every bundle the build installs and every stale path a description names
    // is registered with LaunchServices; keychain items go to the login keychain.
    std::vector<LaunchServicesRegistration> launchServicesRegistrations;
    std::vector<KeychainItem> keychainItems;

    void deferMode(const std::string& relative, unsigned mode) {
        pendingModes.emplace_back(relative, mode);
    }
};

// Builds one parsed part of a description.
using BuildStep = std::function<void(BuildContext&)>;

// Turns a path of the description into a path relative to the root, or fails at the pointer.
using PathResolver = std::function<std::string(std::string_view path, const std::string& pointer)>;

}  // namespace tarnwick::standin
