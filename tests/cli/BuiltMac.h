/*
 * Builds a simulated Mac from a JSON description into a folder inside a fresh temporary directory,
 * then opens that folder as a Host for tests to use. If either the build or the open fails, the
 * constructor throws std::runtime_error, so a constructed object always holds an opened host.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>

#include "TempDir.h"
#include "platform/Host.h"
#include "standin/builder/SimulatedMacBuilder.h"

namespace tarnwick::testing {

// A simulated Mac built by the builder into a fresh temporary folder.
class BuiltMac {
  public:
    explicit BuiltMac(const nlohmann::json& description) {
        const std::string root = dir_ / "mac";
        if (auto error = standin::buildSimulatedMac(description, root))
            throw std::runtime_error("cannot build the simulated Mac: " + error->location + ": " +
                                     error->message);
        auto opened = openSimulatedHost(root);
        if (auto* error = std::get_if<HostOpenError>(&opened))
            throw std::runtime_error(error->message);
        host_ = std::get<Host>(opened);
    }

    const Host& host() const { return host_; }
    const std::string& root() const { return host_.root; }
    const TempDir& scratch() const { return dir_; }
    // The on-disk path of a macOS path ("/Applications/Foo.app").
    std::string path(const std::string& macPath) const { return host_.path(macPath); }

  private:
    // Declared before host_, so host_ is destroyed first, while the folder it points into still
    // exists.
    TempDir dir_;
    Host host_;
};

}  // namespace tarnwick::testing
