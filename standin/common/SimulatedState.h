#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Host.h"

// State of the simulated Mac that its stand-in tools keep and the builder
// seeds: where each piece lives inside the Mac and how it is read and written.
namespace tarnwick::standin::state {

// launchctl: the jobs loaded in the user's gui domain.
//   {"jobs": [{"label": "com.x.agent", "bootout": "normal" | "slow" | "fails",
//              "goneAtMs": 1700000000000}]}   // goneAtMs: a slow bootout under way
inline constexpr std::string_view kLoadedJobs =
    "/private/var/db/com.apple.xpc.launchd/simulated-loaded-jobs.json";
// How long a slow bootout leaves the job listed.
inline constexpr int kSlowBootoutMilliseconds = 1500;

// osascript: what the administrator prompt answers.
//   {"answer": "approve" | "cancel" | "hang"}
inline constexpr std::string_view kAdminPrompt = "/private/var/db/simulated-admin-prompt.json";

// tccutil: privacy grants by client identifier (a home path: "~/…").
//   {"grants": [{"service": "kTCCServiceCamera", "client": "com.x.app"}]}
inline constexpr std::string_view kPrivacyGrants =
    "~/Library/Application Support/com.apple.TCC/simulated-grants.json";

// The on-disk path of a state file of `host` ("~/" paths lie in its home).
std::string onDisk(const Host& host, std::string_view statePath);

// The state's JSON, or nothing when the file is missing; throws on a malformed file.
std::optional<nlohmann::json> read(const Host& host, std::string_view statePath);
// Replaces the state file (written beside it, then renamed over it).
bool write(const Host& host, std::string_view statePath, const nlohmann::json& value);

}  // namespace tarnwick::standin::state
