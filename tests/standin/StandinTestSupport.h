#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BuiltMac.h"
#include "TempDir.h"
#include "standin/builder/SimulatedMacBuilder.h"

namespace tarnwick::testing {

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
