#include "core/remover/ToolSteps.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/remover/RemovalActions.h"
#include "core/remover/UninstallExecution.h"
#include "core/system/CommandRunner.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::SafetyRemover::ToolSteps {
namespace {

// launchctl print of a service launchd does not know: 113 on current macOS
// ("Could not find service"), 3 ("No such process") on older ones.
constexpr int kServiceNotFound = 113;
constexpr int kNoSuchProcess = 3;
constexpr auto kSettlePoll = std::chrono::milliseconds(100);

bool isNotFound(int exitCode) {
    return exitCode == kServiceNotFound || exitCode == kNoSuchProcess;
}

std::string trimmedOutput(const CommandResult& result) {
    return text::trimmedWhitespaceAndNewlines(result.combinedOutput());
}

}  // namespace

std::string guiDomain() {
    return "gui/" + std::to_string(::getuid());
}

ItemActionLog unloadLaunchAgent(gate::Effects& effects, const std::string& agentPath,
                                const std::string& label) {
    const std::string launchctl = effects.host().path("/bin/launchctl");
    const std::string target = guiDomain() + "/" + label;
    const auto loaded = CommandRunner::run(launchctl, {"print", target}, kToolTimeoutSeconds);
    // A tool ended at a limit, or by a signal whose number reads like an exit
    // status, has not said that the job is gone.
    if (!loaded.isWholeAnswer())
        return {agentPath, kActionLaunchctlCheck, false,
                "launchctl did not answer (" + std::to_string(loaded.exitCode) +
                    "); stopping before deleting files"};
    if (loaded.exitCode != 0)
        return {agentPath, kActionLaunchctlCheck, true,
                label + " already unloaded (exit=" + std::to_string(loaded.exitCode) + ")"};

    const gate::ToolRun run = effects.bootOut(guiDomain(), label, agentPath);
    if (run.refused()) return {agentPath, kActionLaunchctlBootout, false, run.refusal};
    const CommandResult& bootout = run.result;
    // Bootout returns before launchd lets go of the job (it waits for the
    // job's process to exit), so the job may stay listed for a moment.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kBootoutSettleSeconds);
    CommandResult verify;
    for (;;) {
        verify = CommandRunner::run(launchctl, {"print", target}, kToolTimeoutSeconds);
        if (verify.exitCode != 0 || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kSettlePoll);
    }
    if (verify.isWholeAnswer() && isNotFound(verify.exitCode))
        return {agentPath, kActionLaunchctlBootout, true,
                "Unloaded " + label + " (verified exit=" + std::to_string(verify.exitCode) + ")"};
    return {agentPath, kActionLaunchctlBootout, false,
            "Bootout failed (rc=" + std::to_string(bootout.exitCode) + ", verify rc=" +
                std::to_string(verify.exitCode) + "); stopping before deleting files"};
}

ItemActionLog resetPrivacyGrants(gate::Effects& effects, const std::string& bundleID) {
    const gate::ToolRun run = effects.resetPrivacyGrants(bundleID);
    if (run.refused()) return {bundleID, kActionTccReset, false, run.refusal};
    const CommandResult& result = run.result;
    const std::string out = trimmedOutput(result);
    if (!result.isWholeAnswer())
        return {bundleID, kActionTccReset, false,
                "tccutil did not finish (" + std::to_string(result.exitCode) + ")"};
    const std::string reset = "Reset TCC privacy grants for " + bundleID;
    const std::string unregistered =
        "Bundle already unregistered in LaunchServices (nothing to reset)";
    if (out.find("-10814") != std::string::npos)
        return {bundleID, kActionTccReset, true, result.exitCode != 0 ? unregistered : reset};
    if (result.exitCode == 0) return {bundleID, kActionTccReset, true, reset};
    if (text::asciiLowercased(out).find("no such bundle identifier") != std::string::npos)
        return {bundleID, kActionTccReset, true, unregistered};
    return {bundleID, kActionTccReset, false, out};
}

ItemActionLog deletePreferencesDomain(gate::Effects& effects, const std::string& bundleID) {
    const gate::ToolRun run = effects.flushPreferencesDomain(bundleID);
    if (run.refused()) return {bundleID, kActionDefaultsDelete, run.nothingToDo, run.refusal};
    const CommandResult& result = run.result;
    if (!result.isWholeAnswer())
        return {bundleID, kActionDefaultsDelete, false,
                "defaults did not finish (" + std::to_string(result.exitCode) + ")"};
    if (result.exitCode == 0)
        return {bundleID, kActionDefaultsDelete, true, "Flushed cached preference domain"};
    if (result.stderr.find("not found") != std::string::npos)
        return {bundleID, kActionDefaultsDelete, true, "Domain already absent"};
    const std::string out = trimmedOutput(result);
    return {bundleID, kActionDefaultsDelete, false,
            out.empty() ? "defaults delete failed (exit " + std::to_string(result.exitCode) + ")"
                        : out};
}

}  // namespace tarnwick::SafetyRemover::ToolSteps
