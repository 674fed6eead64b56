#pragma once

// The simulated Mac a benchmark measures: built from its description at
// `root`, or the benchmark ends with the reason.

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "platform/Host.h"
#include "standin/builder/SimulatedMacBuilder.h"

namespace tarnwick::bench {

inline Host buildMacOrExit(const nlohmann::json& description, const std::string& root) {
    if (auto error = standin::buildSimulatedMac(description, root)) {
        std::fprintf(stderr, "cannot build the simulated Mac: %s: %s\n", error->location.c_str(),
                     error->message.c_str());
        std::exit(1);
    }
    auto opened = openSimulatedHost(root);
    if (auto* error = std::get_if<HostOpenError>(&opened)) {
        std::fprintf(stderr, "%s\n", error->message.c_str());
        std::exit(1);
    }
    return std::get<Host>(opened);
}

}  // namespace tarnwick::bench
