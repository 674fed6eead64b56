#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/Host.h"

namespace tarnwick::standin {

// What a stand-in tool knows when it runs: which tool it is and the simulated
// Mac it belongs to, both learnt from the path it was started by.
struct ToolContext {
    std::string name;     // "codesign"
    std::string macPath;  // "/usr/bin/codesign"
    Host host;            // the simulated Mac; all state lives inside it
    std::ostream& out;
    std::ostream& err;
};

using Arguments = std::vector<std::string>;
using ToolMain = int (*)(ToolContext& context, const Arguments& arguments);

// Exit status of a tool that the simulated Mac does not imitate yet.
inline constexpr int kNotSimulatedExitCode = 69;
// Exit status when the program cannot tell which tool or which Mac it is.
inline constexpr int kSetupExitCode = 2;

// The answer of a tool that is not imitated yet: a message and a failure status.
int reportNotSimulated(ToolContext& context, const Arguments& arguments);

// The tools the simulated Mac imitates, one source file each.
int runCodesign(ToolContext& context, const Arguments& arguments);
int runSecurity(ToolContext& context, const Arguments& arguments);
int runLsregister(ToolContext& context, const Arguments& arguments);
int runPkgutil(ToolContext& context, const Arguments& arguments);
int runSystemextensionsctl(ToolContext& context, const Arguments& arguments);
int runPluginkit(ToolContext& context, const Arguments& arguments);
int runSfltool(ToolContext& context, const Arguments& arguments);
int runProfiles(ToolContext& context, const Arguments& arguments);
int runLaunchctl(ToolContext& context, const Arguments& arguments);
int runTccutil(ToolContext& context, const Arguments& arguments);
int runDefaults(ToolContext& context, const Arguments& arguments);
int runOsascript(ToolContext& context, const Arguments& arguments);

}  // namespace tarnwick::standin
