// Resetting the shown application: its own data goes to the Trash, the
// application stays (and stays in the list).
#include "app/viewmodel/BackgroundTask.h"
#include "app/viewmodel/Selections.h"
#include "app/viewmodel/TarnwickViewModel.h"
#include "core/remover/AppReset.h"
#include "core/text/ByteCount.h"

namespace tarnwick::app {

// The plan as it stands now: items already removed are no longer in it.
static UninstallPlan remainingPlan(const UninstallPlan& plan,
                                   const std::vector<DiscoveredArtifact>& artifacts) {
    UninstallPlan remaining = plan;
    remaining.artifacts = artifacts;
    return remaining;
}

QVariantMap TarnwickViewModel::resetInfo() const {
    if (!currentPlan_) return {};
    const UninstallPlan plan = remainingPlan(*currentPlan_, editableArtifacts_);
    const auto items = SafetyRemover::resetArtifacts(plan);
    std::int64_t bytes = 0;
    for (const auto& item : items) bytes = Selections::saturatingAdd(bytes, item.sizeBytes);
    bool blocked = !plan.runningProcesses.empty();
    for (const auto& blocker : plan.blockers)
        blocked = blocked || SafetyRemover::blocksReset(blocker);
    return {{"count", static_cast<int>(items.size())},
            {"bytesText", QString::fromStdString(text::formatBytes(bytes))},
            {"blocked", blocked}};
}

void TarnwickViewModel::resetApp() {
    if (!currentPlan_ || !operations_.executeReset || isRemoving_) return;
    setIsRemoving(true);
    runInBackground(
        pool_, this,
        [host = host_, run = operations_.executeReset,
         plan = remainingPlan(*currentPlan_, editableArtifacts_)] { return run(host, plan); },
        [this](RemovalReport report) { applyResetReport(std::move(report)); });
}

// Shows the report and drops the removed rows from the plan.
void TarnwickViewModel::applyResetReport(RemovalReport report) {
    const std::set<std::string> removed = Selections::succeededPaths(report);
    setLastRemovalReport(std::move(report));
    setIsRemoving(false);
    std::vector<DiscoveredArtifact> remaining;
    for (const auto& a : editableArtifacts_)
        if (!removed.count(a.path)) remaining.push_back(a);
    setEditableArtifacts(std::move(remaining));
}

}  // namespace tarnwick::app
