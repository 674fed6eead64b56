#include "standin/builder/ToolStateSections.h"

#include <algorithm>
#include <set>

#include "standin/builder/BuildFailure.h"
#include "standin/common/SimulatedState.h"

namespace tarnwick::standin {
namespace {

void requireObjectMembers(const nlohmann::json& value, const std::string& pointer,
                          const std::set<std::string>& allowed, const std::set<std::string>& required) {
    if (!value.is_object()) fail(pointer, "must be an object");
    for (const auto& [key, member] : value.items())
        if (!allowed.contains(key)) fail(childPointer(pointer, key), "unknown member");
    for (const auto& key : required)
        if (!value.contains(key)) fail(pointer, "needs \"" + key + "\"");
}

std::string requireString(const nlohmann::json& value, const std::string& pointer) {
    if (!value.is_string() || value.get<std::string>().empty())
        fail(pointer, "must be a non-empty string");
    return value.get<std::string>();
}

// The state file's place relative to the root ("~/…" lies in the user's home).
std::string stateRelative(std::string_view statePath, const MacPaths& paths) {
    if (statePath.starts_with("~/")) return paths.home + "/" + std::string(statePath.substr(2));
    return std::string(statePath.substr(1));
}

BuildStep writeState(std::string_view statePath, nlohmann::json content, const MacPaths& paths) {
    const std::string relative = stateRelative(statePath, paths);
    return [relative, content = std::move(content)](BuildContext& context) {
        context.tree.writeFile(relative, content.dump(2) + "\n");
    };
}

}  // namespace

BuildStep parseLoadedJobs(const nlohmann::json& value, const std::string& pointer,
                          const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array of jobs");
    nlohmann::json jobs = nlohmann::json::array();
    std::set<std::string> labels;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string at = childPointer(pointer, std::to_string(i));
        const auto& job = value[i];
        requireObjectMembers(job, at, {"label", "bootout", "running", "program", "plist"}, {"label"});
        nlohmann::json entry;
        entry["label"] = requireString(job["label"], childPointer(at, "label"));
        if (!labels.insert(entry["label"]).second)
            fail(childPointer(at, "label"), "is loaded twice");
        const std::string bootout = job.value("bootout", std::string("normal"));
        if (bootout != "normal" && bootout != "slow" && bootout != "fails")
            fail(childPointer(at, "bootout"), "must be \"normal\", \"slow\" or \"fails\"");
        entry["bootout"] = bootout;
        if (job.contains("running")) {
            if (!job["running"].is_boolean()) fail(childPointer(at, "running"), "must be a boolean");
            entry["running"] = job["running"];
        }
        for (const char* key : {"program", "plist"})
            if (job.contains(key)) entry[key] = requireString(job[key], childPointer(at, key));
        jobs.push_back(entry);
    }
    return writeState(state::kLoadedJobs, {{"jobs", jobs}}, paths);
}

BuildStep parsePrivacyGrants(const nlohmann::json& value, const std::string& pointer,
                             const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array of clients");
    nlohmann::json grants = nlohmann::json::array();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string at = childPointer(pointer, std::to_string(i));
        const auto& client = value[i];
        requireObjectMembers(client, at, {"client", "services"}, {"client", "services"});
        const std::string id = requireString(client["client"], childPointer(at, "client"));
        const auto& services = client["services"];
        if (!services.is_array() || services.empty())
            fail(childPointer(at, "services"), "must be a non-empty array of service names");
        for (std::size_t s = 0; s < services.size(); ++s)
            grants.push_back(
                {{"service", "kTCCService" + requireString(services[s], childPointer(childPointer(at, "services"), std::to_string(s)))},
                 {"client", id}});
    }
    return writeState(state::kPrivacyGrants, {{"grants", grants}}, paths);
}

BuildStep parseAdminPrompt(const nlohmann::json& value, const std::string& pointer,
                           const MacPaths& paths) {
    const std::string answer = value.is_string() ? value.get<std::string>() : std::string();
    if (answer != "approve" && answer != "cancel" && answer != "hang")
        fail(pointer, "must be \"approve\", \"cancel\" or \"hang\"");
    return writeState(state::kAdminPrompt, {{"answer", answer}}, paths);
}

}  // namespace tarnwick::standin
