#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>

#include "TempDir.h"
#include "platform/Host.h"
#include "standin/builder/SimulatedMacBuilder.h"

namespace tarnwick::testing {

// A simulated Mac built from a description into a fresh temporary folder.
class SimulatedMac {
  public:
    explicit SimulatedMac(const nlohmann::json& description) {
        const std::string root = dir_ / "mac";
        if (auto error = standin::buildSimulatedMac(description, root))
            throw std::runtime_error("cannot build the simulated Mac at " + error->location + ": " +
                                     error->message);
        auto opened = openSimulatedHost(root);
        if (auto* error = std::get_if<HostOpenError>(&opened))
            throw std::runtime_error(error->message);
        host_ = std::get<Host>(opened);
    }

    const Host& host() const { return host_; }
    // The on-disk path of a Mac path ("/Applications/Foo.app").
    std::string path(const std::string& macPath) const { return host_.path(macPath); }

  private:
    TempDir dir_;
    Host host_;
};

}  // namespace tarnwick::testing
