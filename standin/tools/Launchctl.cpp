// The stand-in for macOS's `launchctl`: the jobs loaded in the user's gui
// domain are state of the simulated Mac (SimulatedState.h). A job can be
// described as slow to boot out (still listed for a moment, as launchd keeps a
// job until its process has exited) or as failing to boot out.
//   launchctl print gui/UID/LABEL     loaded: the job's description, exit 0;
//                                     otherwise "Bad request." …, exit 113
//   launchctl bootout gui/UID/LABEL   loaded: silent, exit 0; otherwise
//                                     "Boot-out failed: 3: No such process", exit 3
// The gui domain of the calling user (its real uid) is the simulated user's.
#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>

#include "standin/common/SimulatedState.h"
#include "standin/tools/ToolContext.h"

namespace tarnwick::standin {
namespace {

constexpr int kNotFound = 113;
constexpr int kNoSuchProcess = 3;
constexpr int kInputOutputError = 5;
constexpr int kUsage = 64;

struct Target {
    std::string uid;
    std::string label;
};

std::optional<Target> parseTarget(const std::string& text) {
    if (!text.starts_with("gui/")) return std::nullopt;
    const auto slash = text.find('/', 4);
    if (slash == std::string::npos || slash == 4 || slash + 1 == text.size()) return std::nullopt;
    Target target{text.substr(4, slash - 4), text.substr(slash + 1)};
    for (char c : target.uid)
        if (c < '0' || c > '9') return std::nullopt;
    return target;
}

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The job's entry in the loaded-jobs state, when it is still loaded.
nlohmann::json* findLoaded(nlohmann::json& jobs, const Target& target) {
    if (target.uid != std::to_string(::getuid()) || !jobs.is_array()) return nullptr;
    for (auto& job : jobs)
        if (job.value("label", "") == target.label) {
            if (job.contains("goneAtMs") && nowMs() >= job["goneAtMs"].get<long long>())
                return nullptr;
            return &job;
        }
    return nullptr;
}

int usage(ToolContext& context) {
    context.err << "Unrecognized target specifier.\n"
                << "Usage: launchctl print <domain-target>/<service-name>\n"
                << "       launchctl bootout <domain-target>/<service-name>\n";
    return kUsage;
}

}  // namespace

int runLaunchctl(ToolContext& context, const Arguments& arguments) {
    if (arguments.size() != 2 || (arguments[0] != "print" && arguments[0] != "bootout"))
        return usage(context);
    const auto target = parseTarget(arguments[1]);
    if (!target) return usage(context);

    nlohmann::json loaded;
    try {
        loaded = state::read(context.host, state::kLoadedJobs).value_or(nlohmann::json::object());
    } catch (const std::exception& error) {
        context.err << "launchctl (simulated): unreadable loaded-jobs state: " << error.what()
                    << '\n';
        return kInputOutputError;
    }
    nlohmann::json& jobs = loaded["jobs"];
    nlohmann::json* job = findLoaded(jobs, *target);

    if (arguments[0] == "print") {
        if (!job) {
            context.err << "Bad request.\nCould not find service \"" << target->label
                        << "\" in domain for user gui: " << target->uid << '\n';
            return kNotFound;
        }
        const bool running = job->value("running", true);
        context.out << arguments[1] << " = {\n"
                    << "\tactive count = " << (running ? 1 : 0) << '\n'
                    << "\tpath = " << job->value("plist", "(submitted by launchctl)") << '\n'
                    << "\ttype = LaunchAgent\n"
                    << "\tstate = " << (running ? "running" : "not running") << "\n\n"
                    << "\tprogram = " << job->value("program", "(unknown)") << '\n'
                    << "\tdomain = gui/" << target->uid << '\n'
                    << "\tminimum runtime = 10\n"
                    << "\texit timeout = 5\n"
                    << "}\n";
        return 0;
    }

    if (!job) {
        context.err << "Boot-out failed: " << kNoSuchProcess << ": No such process\n";
        return kNoSuchProcess;
    }
    const std::string behaviour = job->value("bootout", "normal");
    if (behaviour == "fails") {
        context.err << "Boot-out failed: " << kInputOutputError << ": Input/output error\n";
        return kInputOutputError;
    }
    if (behaviour == "slow") {
        if (!job->contains("goneAtMs")) (*job)["goneAtMs"] = nowMs() + state::kSlowBootoutMilliseconds;
    } else {
        const std::string label = target->label;
        nlohmann::json kept = nlohmann::json::array();
        for (auto& entry : jobs)
            if (entry.value("label", "") != label) kept.push_back(entry);
        jobs = kept;
    }
    if (!state::write(context.host, state::kLoadedJobs, loaded)) {
        context.err << "Boot-out failed: " << kInputOutputError << ": Input/output error\n";
        return kInputOutputError;
    }
    return 0;
}

}  // namespace tarnwick::standin
