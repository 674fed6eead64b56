// tarnwick-simmac: builds simulated Macs.
//   tarnwick-simmac build DESCRIPTION.json DIR
//   tarnwick-simmac check DESCRIPTION.json
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "standin/builder/SimulatedMacBuilder.h"

using namespace tarnwick::standin;

namespace {

constexpr int kUsageExitCode = 2;

int usage(const std::string& problem) {
    std::cerr << "tarnwick-simmac: " << problem << "\n"
              << "usage: tarnwick-simmac build DESCRIPTION.json DIR\n"
              << "       tarnwick-simmac check DESCRIPTION.json\n";
    return kUsageExitCode;
}

bool readDescription(const std::string& file, nlohmann::json& description) {
    std::ifstream in(file);
    if (!in) {
        std::cerr << "tarnwick-simmac: cannot read " << file << '\n';
        return false;
    }
    description = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (description.is_discarded()) {
        std::cerr << "tarnwick-simmac: " << file << " is not valid JSON\n";
        return false;
    }
    return true;
}

int report(const std::optional<BuildError>& error, const std::string& file) {
    if (!error) return 0;
    std::cerr << "tarnwick-simmac: " << file << ": at \"" << error->location
              << "\": " << error->message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage("no command given");
    const std::string& command = args[0];
    if (command == "build") {
        if (args.size() != 3) return usage("build takes a description file and a folder");
        nlohmann::json description;
        if (!readDescription(args[1], description)) return 1;
        return report(buildSimulatedMac(description, args[2]), args[1]);
    }
    if (command == "check") {
        if (args.size() != 2) return usage("check takes a description file");
        nlohmann::json description;
        if (!readDescription(args[1], description)) return 1;
        return report(validateDescription(description), args[1]);
    }
    return usage("unknown command \"" + command + "\"");
}
