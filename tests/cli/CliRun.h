#pragma once

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/system/CommandRunner.h"

namespace tarnwick::testing {

// The outcome of one run of the built tarnwick-cli.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;

    // Key order matters to the output, so it is kept.
    nlohmann::ordered_json json() const { return nlohmann::ordered_json::parse(out); }
};

inline CliRun runCli(const std::vector<std::string>& arguments) {
    // Generous: a sanitizer build inspects slowly, and a hang must still end.
    const CommandResult result = CommandRunner::run(TARNWICK_CLI_PATH, arguments, 120);
    return {result.exitCode, result.stdout, result.stderr};
}

// The lines of `text`, without their line feeds.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Exactly one line of text, ending in a line feed.
inline bool isOneLine(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

}  // namespace tarnwick::testing
