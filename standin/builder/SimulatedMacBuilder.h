#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tarnwick::standin {

// Where in the description a problem lies (a JSON pointer such as
// "/apps/2/info/CFBundleVersion") and what it is.
struct BuildError {
    std::string location;
    std::string message;
};

struct BuildOptions {
    // The multi-call stand-in tools program installed at each tool's macOS path.
    std::string standinToolPath = defaultStandinToolPath();
    // The program copied into bundles whose description asks for a real executable.
    std::string sampleAppPath = defaultSampleAppPath();

    // Next to the running program when it is there, else where this build made it.
    static std::string defaultStandinToolPath();
    static std::string defaultSampleAppPath();
};

// Builds a fresh simulated Mac from a declarative description into
// `targetDir`. Refuses a non-empty folder that is not a simulated Mac; never
// writes outside `targetDir`. Returns the first problem found, or nothing.
std::optional<BuildError> buildSimulatedMac(const nlohmann::json& description,
                                            const std::string& targetDir,
                                            const BuildOptions& options = {});

// Checks a description without building anything.
std::optional<BuildError> validateDescription(const nlohmann::json& description);

}  // namespace tarnwick::standin
