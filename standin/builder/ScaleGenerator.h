#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "standin/builder/MacPaths.h"

namespace tarnwick::standin {

struct ScaleOptions {
    int apps = 100;          // installed third-party applications
    int filesPerApp = 20;    // resource files inside each bundle
    int orphanApps = -1;     // uninstalled applications that left traces; -1: a fifth of `apps`
    int filesPerOrphan = 0;  // more leftover files of each uninstalled application, in folders
    std::uint32_t seed = 1;  // the same seed gives the same Mac
    std::string user = kDefaultMacUser;
};

// A description of a large, varied Mac for benchmarks: applications of many
// fictional vendors (some in vendor folders, some in ~/Applications, with
// extensions, XPC services, login items, signatures, both Info.plist
// formats), their data in every Library location, and the leftovers of
// applications that are gone, each of a vendor of its own, optionally with
// `filesPerOrphan` more files in nested folders of the user's and the
// system's Library.
nlohmann::json generateScaleDescription(const ScaleOptions& options);

}  // namespace tarnwick::standin
