#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TempDir.h"
#include "standin/builder/SimulatedMacBuilder.h"

namespace tarnwick::testing {

// A simulated Mac built from a description into a temporary folder.
struct BuiltMac {
    TempDir temp;
    std::string root = temp / "mac";

    explicit BuiltMac(const nlohmann::json& description) {
        auto error = standin::buildSimulatedMac(description, root);
        if (error)
            ADD_FAILURE() << "build failed at \"" << error->location << "\": " << error->message;
    }
    std::string operator/(const std::string& relative) const { return root + "/" + relative; }
};

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `arguments`, started as `argv0` (the program's own path
// when empty) in the folder `cwd` (unchanged when empty), and collects its output.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& argv0 = {}, const std::string& cwd = {});

std::string readFileText(const std::string& path);

}  // namespace tarnwick::testing
