#pragma once

#include <map>
#include <string>

#include "BuiltMac.h"
#include "core/planner/ArtifactScanner.h"

namespace tarnwick::testing {

// What a plan says of one item.
struct Found {
    std::string matchedBy;
    bool selected = false;
};

// The plan's artifacts by Mac path, the bundle left out.
inline std::map<std::string, Found> plan(const BuiltMac& mac, const std::string& appPath) {
    const auto built = ArtifactScanner::buildUninstallPlan(mac.host(), mac.path(appPath));
    std::map<std::string, Found> found;
    for (const auto& a : built.artifacts)
        if (a.category != ArtifactCategory::appBundle)
            found[mac.host().macPath(a.path).value_or(a.path)] = {a.matchedBy, a.selected};
    return found;
}

}  // namespace tarnwick::testing
