#pragma once

// Helpers of ArtifactScanner that are not part of its public surface; exposed
// here so that tests and benchmarks can exercise them directly.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/planner/ArtifactScanner.h"
#include "core/plist/PropertyList.h"

namespace tarnwick::ArtifactScanner {

// Names no rule ever proposes: Apple's identifiers and group identifiers.
bool isProtectedName(std::string_view lowercasedName);
// 8-4-4-4-12 hexadecimal digits, either letter case, and nothing else.
bool isUUIDText(std::string_view value);

// `matchReason` with the identifiers and the name lower-cased once, for the
// thousands of entries one plan looks at.
class NameMatcher {
  public:
    NameMatcher(const std::vector<std::string>& bundleIDs, std::string_view appName);
    std::optional<std::string> reason(std::string_view entryName) const;
    std::optional<std::string> reasonForLowercased(std::string_view lowercasedEntry) const;

  private:
    std::vector<std::string> bundleIDs_;
    std::vector<std::string> bundleIDsLower_;
    std::string appName_;
    std::string appNameLower_;
    bool nameUsable_ = false;
};

// One run of a system tool that feeds the evidence.
struct AdvisoryRun {
    std::string macTool;  // the tool's macOS path
    std::vector<std::string> arguments;
    double timeoutSeconds;
};
// The runs `collectAdvisoryEvidence` makes, in their fixed order.
std::vector<AdvisoryRun> advisoryRuns(const Host& host, const AppInspection& inspection,
                                      bool runsAsRoot);
// What the evidence looks for in the tools' output.
struct AdvisorySought {
    std::vector<std::string> bundleIDs;
    std::string appName;
    std::string appPath;  // as the Mac's tools print it
};
// The evidence in the outputs of `advisoryRuns`, in their order (empty for a run
// not made; missing trailing ones read as empty).
AdvisoryEvidence evidenceFromOutputs(std::span<const std::string> outputs,
                                     const AdvisorySought& sought);
// With an explicit bound on tools run at the same time (1 runs them one after another).
// The evidence is identical for every bound.
AdvisoryEvidence collectAdvisoryEvidence(const Host& host, const AppInspection& inspection,
                                         std::size_t concurrency);

// How many items have their size measured at the same time.
inline constexpr std::size_t kDefaultMeasureConcurrency = 4;

// `buildUninstallPlan` with explicit bounds on concurrent measurements and tools.
UninstallPlan buildUninstallPlan(const Host& host, const std::string& appPath,
                                 const ProgressObserver& progress, std::size_t concurrency);

}  // namespace tarnwick::ArtifactScanner
