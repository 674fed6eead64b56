#include "standin/common/StandinToolPaths.h"

#include <array>

namespace tarnwick::standin {

std::span<const StandinTool> standinTools() {
    static constexpr std::array<StandinTool, 12> tools{{
        {"codesign", "/usr/bin/codesign"},
        {"pkgutil", "/usr/sbin/pkgutil"},
        {"systemextensionsctl", "/usr/bin/systemextensionsctl"},
        {"pluginkit", "/usr/bin/pluginkit"},
        {"sfltool", "/usr/bin/sfltool"},
        {"profiles", "/usr/bin/profiles"},
        {"launchctl", "/bin/launchctl"},
        {"tccutil", "/usr/bin/tccutil"},
        {"defaults", "/usr/bin/defaults"},
        {"security", "/usr/bin/security"},
        {"lsregister",
         "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
         "Support/lsregister"},
        {"osascript", "/usr/bin/osascript"},
    }};
    return tools;
}

}  // namespace tarnwick::standin
