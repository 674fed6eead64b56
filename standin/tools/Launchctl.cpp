// The stand-in for macOS's `launchctl`: the loaded jobs are state of the
// simulated Mac (state::kLoadedLaunchJobs). User agents and /Library/LaunchAgents
// are in the gui domain of whoever asks, daemons in "system". A job can be
// described as slow to boot out (still listed for a moment, as launchd keeps a
// job until its process has exited) or as failing to boot out.
//   launchctl print DOMAIN/LABEL     loaded: the job's description, exit 0;
//                                    otherwise "Bad request." …, exit 113
//   launchctl bootout DOMAIN PLIST   the job loaded from that launch plist, which must
//                                    still be there (launchctl reads the job from it);
//                                    otherwise "Boot-out failed: 5: Input/output error", exit 5
//   launchctl bootout DOMAIN/LABEL   loaded: silent, exit 0; otherwise
//                                    "Boot-out failed: 3: No such process", exit 3
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>

#include "standin/common/SimulatedState.h"
#include "standin/tools/ToolContext.h"
#include "standin/tools/ToolSupport.h"

namespace tarnwick::standin {
namespace {

constexpr int kNotFound = 113;
constexpr int kNoSuchProcess = 3;
constexpr int kInputOutputError = 5;
constexpr int kUsage = 64;

struct Target {
    std::string domain;  // "gui" or "system", as the state names it
    std::string shown;   // "gui/501" or "system"
    std::string label;
};

// The simulated user's gui domain: the caller's own, or, for root (who may act
// on any user's domain), that of the user who owns the Mac's home folder.
bool isSimulatedUsersDomain(const ToolContext& context, const std::string& uid) {
    if (uid == std::to_string(::getuid())) return true;
    struct stat home {};
    return ::geteuid() == 0 && ::stat(context.host.home.c_str(), &home) == 0 &&
           uid == std::to_string(home.st_uid);
}

std::optional<Target> parseTarget(const ToolContext& context, const std::string& text) {
    if (text.starts_with("system/") && text.size() > 7)
        return Target{"system", "system", text.substr(7)};
    if (!text.starts_with("gui/")) return std::nullopt;
    const auto slash = text.find('/', 4);
    if (slash == std::string::npos || slash == 4 || slash + 1 == text.size()) return std::nullopt;
    const std::string uid = text.substr(4, slash - 4);
    if (uid.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    // Another user's domain holds none of the simulated user's jobs.
    const std::string domain = isSimulatedUsersDomain(context, uid) ? "gui" : "gui/" + uid;
    return Target{domain, "gui/" + uid, text.substr(slash + 1)};
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The job's entry in the loaded-jobs state while launchd still lists it.
plist_t findLoaded(plist_t state, const Target& target) {
    for (plist_t job : dictionaryItems(state, "jobs")) {
        if (stringMember(job, "Label") != target.label ||
            stringMember(job, "Domain").value_or("gui") != target.domain)
            continue;
        if (auto goneAt = integerMember(job, "GoneAt"); goneAt && nowMs() >= *goneAt)
            return nullptr;
        return job;
    }
    return nullptr;
}

void removeJob(plist_t state, plist_t job) {
    plist_t jobs = plist_dict_get_item(state, "jobs");
    for (uint32_t i = 0; i < plist_array_get_size(jobs); ++i)
        if (plist_array_get_item(jobs, i) == job) {
            plist_array_remove_item(jobs, i);
            return;
        }
}

int usage(ToolContext& context) {
    context.err << "Unrecognized target specifier.\n"
                << "Usage: launchctl print <domain-target>/<service-name>\n"
                << "       launchctl bootout <domain-target>/<service-name>\n";
    return kUsage;
}

void printJob(ToolContext& context, const Target& target, plist_t job) {
    context.out << target.shown << '/' << oneLine(target.label) << " = {\n"
                << "\tactive count = 1\n"
                << "\tpath = " << oneLine(stringMember(job, "Plist").value_or("(unknown)")) << '\n'
                << "\ttype = " << (target.domain == "system" ? "LaunchDaemon" : "LaunchAgent")
                << '\n'
                << "\tstate = running\n\n"
                << "\tprogram = " << oneLine(stringMember(job, "Program").value_or("(unknown)"))
                << '\n'
                << "\tdomain = " << target.shown << '\n'
                << "\tminimum runtime = 10\n"
                << "\texit timeout = 5\n"
                << "}\n";
}

}  // namespace

int runLaunchctl(ToolContext& context, const Arguments& arguments) {
    // `bootout DOMAIN PLIST`: the job that the launch plist at that Mac path loaded.
    std::optional<Target> target;
    std::optional<std::string> plistPath;
    if (arguments.size() == 3 && arguments[0] == "bootout") {
        target = parseTarget(context, arguments[1] == "system" ? "system/-" : arguments[1] + "/-");
        plistPath = arguments[2];
    } else if (arguments.size() == 2 && (arguments[0] == "print" || arguments[0] == "bootout")) {
        target = parseTarget(context, arguments[1]);
    }
    if (!target) return usage(context);

    if (plistPath) {
        const auto onDisk = context.host.onDiskPath(*plistPath);
        struct stat status {};
        if (!onDisk || ::lstat(onDisk->c_str(), &status) != 0) {
            context.err << "Boot-out failed: " << kInputOutputError << ": Input/output error\n";
            return kInputOutputError;
        }
    }
    PlistHandle state = readStateDictionary(context.host, state::kLoadedLaunchJobs);
    plist_t job = nullptr;
    if (state && plistPath) {
        for (plist_t candidate : dictionaryItems(state.get(), "jobs"))
            if (stringMember(candidate, "Plist") == *plistPath &&
                stringMember(candidate, "Domain").value_or("gui") == target->domain)
                job = candidate;
        if (!job) {
            context.err << "Boot-out failed: " << kInputOutputError << ": Input/output error\n";
            return kInputOutputError;
        }
    } else if (state) {
        job = findLoaded(state.get(), *target);
    }

    if (arguments[0] == "print") {
        if (!job) {
            context.err << "Bad request.\nCould not find service \"" << oneLine(target->label)
                        << "\" in domain for "
                        << (target->domain == "system" ? "system"
                                                       : "user gui: " + target->shown.substr(4))
                        << '\n';
            return kNotFound;
        }
        printJob(context, *target, job);
        return 0;
    }

    if (!job) {
        context.err << "Boot-out failed: " << kNoSuchProcess << ": No such process\n";
        return kNoSuchProcess;
    }
    const std::string behaviour = stringMember(job, "Bootout").value_or("normal");
    if (behaviour == "fails") {
        context.err << "Boot-out failed: " << kInputOutputError << ": Input/output error\n";
        return kInputOutputError;
    }
    if (behaviour == "slow") {
        if (!integerMember(job, "GoneAt"))
            plist_dict_set_item(
                job, "GoneAt",
                plist_new_uint(static_cast<uint64_t>(nowMs() + state::kSlowBootoutMilliseconds)));
    } else {
        removeJob(state.get(), job);
    }
    if (!writeStateFile(context.host, state::kLoadedLaunchJobs,
                        serializePlist(state.get(), PlistFormat::xml))) {
        context.err << "Boot-out failed: " << kInputOutputError << ": Input/output error\n";
        return kInputOutputError;
    }
    return 0;
}

}  // namespace tarnwick::standin
