#pragma once

#include <optional>
#include <string>

#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

// The steps of an uninstall that go through system tools.
namespace tarnwick::SafetyRemover::ToolSteps {

// "gui/{real uid}": the user's launchd domain.
std::string guiDomain();

// Unloads one launch agent and waits until launchd no longer lists it. The
// line's `succeeded` is false when the agent is still loaded afterwards.
ItemActionLog unloadLaunchAgent(const Host& host, const std::string& agentPath,
                                const std::string& label);

ItemActionLog resetPrivacyGrants(const Host& host, const std::string& bundleID);

ItemActionLog deletePreferencesDomain(const Host& host, const std::string& bundleID);

}  // namespace tarnwick::SafetyRemover::ToolSteps
