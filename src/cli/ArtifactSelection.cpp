#include "cli/ArtifactSelection.h"

#include "cli/Command.h"
#include "core/system/PathUtilities.h"

namespace tarnwick::cli {
namespace {

DiscoveredArtifact& findArtifact(const Host& host, std::vector<DiscoveredArtifact>& artifacts,
                                 const std::string& path, const char* option) {
    const std::string wanted = PathUtilities::standardizedPath(host, path);
    for (auto& artifact : artifacts)
        if (PathUtilities::standardizedPath(host, artifact.path) == wanted) return artifact;
    throw UsageError(std::string("uninstall: ") + option + " " + host.displayPath(path) +
                     " is not an item of the plan; run with --dry-run to see the items");
}

}  // namespace

void applySelection(const Host& host, std::vector<DiscoveredArtifact>& artifacts,
                    const std::vector<std::string>& include,
                    const std::vector<std::string>& exclude) {
    for (const auto& path : include) {
        DiscoveredArtifact& artifact = findArtifact(host, artifacts, path, "--include");
        if (artifact.safetyTier == SafetyTier::manualSystem)
            throw UsageError("uninstall: --include " + host.displayPath(path) +
                             " is a system item listed for manual or vendor removal only; "
                             "Tarnwick does not remove it");
        artifact.selected = true;
    }
    for (const auto& path : exclude)
        findArtifact(host, artifacts, path, "--exclude").selected = false;
    for (auto& artifact : artifacts)
        if (artifact.safetyTier == SafetyTier::manualSystem) artifact.selected = false;
}

std::vector<DiscoveredArtifact> selectedArtifacts(
    const std::vector<DiscoveredArtifact>& artifacts) {
    std::vector<DiscoveredArtifact> selected;
    for (const auto& artifact : artifacts)
        if (artifact.selected) selected.push_back(artifact);
    return selected;
}

}  // namespace tarnwick::cli
