// The multi-call program behind every stand-in system tool of a simulated
// Mac. It is installed (hard-linked) at each tool's macOS path below the
// simulated Mac's root and tells from the path it was started by which tool it
// is and which Mac it serves.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <variant>

#include "platform/RunningProgram.h"
#include "standin/common/StandinToolPaths.h"
#include "standin/tools/ToolContext.h"

namespace fs = std::filesystem;
using namespace tarnwick;
using namespace tarnwick::standin;

namespace {

struct ToolEntry {
    std::string_view name;
    ToolMain main;
};

// Every tool answers; one not imitated yet says so and fails. A tool gains its
// own source file when the simulated Mac starts imitating it.
constexpr ToolEntry kTools[] = {
    {"codesign", runCodesign},
    {"pkgutil", runPkgutil},
    {"systemextensionsctl", runSystemextensionsctl},
    {"pluginkit", runPluginkit},
    {"sfltool", runSfltool},
    {"profiles", runProfiles},
    {"launchctl", runLaunchctl},
    {"tccutil", runTccutil},
    {"defaults", runDefaults},
    {"security", runSecurity},
    {"lsregister", runLsregister},
    {"osascript", runOsascript},
};
struct Identity {
    const StandinTool* tool = nullptr;
    std::string path;
    std::string root;
};

// The tool whose macOS path ends `path`, and the root before it.
std::optional<Identity> identify(const std::string& path) {
    for (const auto& tool : standinTools()) {
        const std::string_view macPath = tool.macPath;
        if (path.size() > macPath.size() && std::string_view(path).ends_with(macPath))
            return Identity{&tool, path, path.substr(0, path.size() - macPath.size())};
    }
    return std::nullopt;
}

std::string absoluteForm(const std::string& path) {
    std::error_code ec;
    return fs::absolute(path, ec).lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> candidates;
    // The path the caller started us by (the command runner passes it absolute),
    // else the one the kernel knows.
    if (argc > 0 && std::string_view(argv[0]).find('/') != std::string_view::npos)
        candidates.push_back(absoluteForm(argv[0]));
    if (auto self = platform::runningProgramPath(); !self.empty()) candidates.push_back(self);

    std::optional<Identity> identity;
    for (const auto& candidate : candidates)
        if ((identity = identify(candidate))) break;
    if (!identity) {
        const std::string shown =
            candidates.empty() ? std::string(argc > 0 ? argv[0] : "") : candidates.front();
        std::cerr << "tarnwick-standin: cannot tell which tool to be from the path " << shown
                  << "; known tools are installed by the simulated Mac builder at:";
        for (const auto& tool : standinTools()) std::cerr << ' ' << tool.macPath;
        std::cerr << '\n';
        return kSetupExitCode;
    }

    auto host = openSimulatedHost(identity->root);
    if (auto* error = std::get_if<HostOpenError>(&host)) {
        std::cerr << identity->tool->name << " (simulated): " << identity->path
                  << " does not belong to a simulated Mac: " << error->message << '\n';
        return kSetupExitCode;
    }

    ToolContext context{std::string(identity->tool->name), std::string(identity->tool->macPath),
                        std::get<Host>(host), std::cout, std::cerr};
    const Arguments arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    for (const auto& tool : kTools)
        if (tool.name == context.name) return tool.main(context, arguments);
    std::cerr << "tarnwick-standin: no stand-in for the tool " << context.name << '\n';
    return kSetupExitCode;
}
