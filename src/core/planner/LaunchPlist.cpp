#include "core/planner/PlannerInternal.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::ArtifactScanner {

LaunchPlistInfo inspectLaunchPlist(const Host& host, const std::string& plistPath) {
    // On a simulated Mac a link that leads out of it is not followed: the Mac's files are
    // all that describes it.
    if (!PathUtilities::liesInsideHost(host, plistPath)) return {};
    const auto plist = PropertyList::readFile(plistPath);
    if (!plist) return {};
    const PlistNode root = plist->root();
    if (!root.isDictionary()) return {};

    LaunchPlistInfo info;
    info.label = root["Label"].string();
    if (auto program = root["Program"].string()) {
        info.program = std::move(program);
    } else if (auto arguments = root["ProgramArguments"].stringArray()) {
        if (!arguments->empty()) info.program = arguments->front();
    }
    return info;
}

}  // namespace tarnwick::ArtifactScanner
