// Output of the tools behind the advisory evidence (pkgutil, systemextensionsctl,
// pluginkit, sfltool, profiles). The first line of the input names what is
// sought: identifiers, name and path separated by tabs; the rest is split at
// form feeds into the outputs of the runs, in their order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/planner/PlannerInternal.h"

namespace {

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    while (true) {
        const auto at = text.find(separator);
        pieces.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::vector<std::string> header = split(input.substr(0, newline), '\t');
    input = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    tarnwick::ArtifactScanner::AdvisorySought sought;
    if (!header.empty()) sought.bundleIDs = split(header[0], ',');
    if (header.size() > 1) sought.appName = header[1];
    if (header.size() > 2) sought.appPath = header[2];
    (void)tarnwick::ArtifactScanner::evidenceFromOutputs(split(input, '\f'), sought);
    return 0;
}
