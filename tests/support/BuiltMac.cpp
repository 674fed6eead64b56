/*
 * Builds a simulated Mac into the "mac" subfolder of a fresh temporary folder, then opens it as a
 * host.
 */
#include "BuiltMac.h"

#include <stdexcept>
#include <variant>

#include "standin/builder/SimulatedMacBuilder.h"

namespace tarnwick::testing {

BuiltMac::BuiltMac(const nlohmann::json& description) {
    const std::string root = dir_ / "mac";
    // Any build error or open error is thrown as a runtime_error, so a test that constructs a
    // BuiltMac fails right away.
    if (auto error = standin::buildSimulatedMac(description, root))
        throw std::runtime_error("cannot build the simulated Mac: at \"" + error->location +
                                 "\": " + error->message);
    auto opened = openSimulatedHost(root);
    if (auto* error = std::get_if<HostOpenError>(&opened)) throw std::runtime_error(error->message);
    host_ = std::get<Host>(opened);
}

}  // namespace tarnwick::testing
