#pragma once

#include <optional>
#include <string>

#include "core/gate/Effects.h"
#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

// The steps of an uninstall that go through system tools.
namespace tarnwick::SafetyRemover::ToolSteps {

// "gui/{real uid}": the user's launchd domain.
std::string guiDomain();

// Unloads one launch agent and waits until launchd no longer lists it. The
// line's `succeeded` is false when the agent is still loaded afterwards.
// A label the gate refuses (Apple's, or not the application's own) is not
// booted out; the line says why and the plist stays a normal item.
ItemActionLog unloadLaunchAgent(gate::Effects& effects, const std::string& agentPath,
                                const std::string& label);

ItemActionLog resetPrivacyGrants(gate::Effects& effects, const std::string& bundleID);

// Only a domain whose preferences file this run moved to the Trash is flushed.
ItemActionLog deletePreferencesDomain(gate::Effects& effects, const std::string& bundleID);

}  // namespace tarnwick::SafetyRemover::ToolSteps
