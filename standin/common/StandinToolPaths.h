#pragma once

#include <span>
#include <string_view>

namespace tarnwick::standin {

// One system tool that the multi-call stand-in program answers as.
struct StandinTool {
    std::string_view name;     // the program's file name, e.g. "codesign"
    std::string_view macPath;  // where macOS keeps it, e.g. "/usr/bin/codesign"
};

// Every stand-in tool, at the path a simulated Mac holds it.
std::span<const StandinTool> standinTools();

}  // namespace tarnwick::standin
