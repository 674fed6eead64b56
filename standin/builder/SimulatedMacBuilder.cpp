#include "standin/builder/SimulatedMacBuilder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Host.h"
#include "platform/RunningProgram.h"
#include "standin/builder/BuildFailure.h"
#include "standin/builder/DescriptionSections.h"
#include "standin/builder/DescriptionText.h"
#include "standin/builder/MacLayout.h"
#include "standin/builder/SystemDatabases.h"

namespace fs = std::filesystem;

namespace tarnwick::standin {

namespace {

struct ParsedDescription {
    MacPaths paths;
    std::vector<BuildStep> steps;
};

MacPaths parseUser(const nlohmann::json& description) {
    auto it = description.find("user");
    if (it == description.end()) return MacPaths::forUser(kDefaultMacUser);
    if (!it->is_string()) fail("/user", "must be a string naming the user");
    const std::string user = it->get<std::string>();
    const bool plain = !user.empty() && user.front() != '.' && user.size() <= 64 &&
                       std::all_of(user.begin(), user.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
                       });
    if (!plain)
        fail("/user",
             "must be a short user name of letters, digits, \".\", \"_\" and \"-\", not \"" + user +
                 "\"");
    return MacPaths::forUser(user);
}

ParsedDescription parseDescription(const nlohmann::json& description) {
    if (!description.is_object()) fail("", "the description must be a JSON object");
    // Checked first: what follows walks the description recursively.
    if (auto tooDeep = findExcessiveNesting(description))
        fail(*tooDeep, "is nested more than " + std::to_string(kMaxDescriptionNesting) +
                           " objects and arrays deep");
    const auto sections = descriptionSections();
    for (const auto& item : description.items()) {
        const std::string& key = item.key();
        const bool known =
            key == "user" || std::any_of(sections.begin(), sections.end(),
                                         [&](const auto& section) { return section.key == key; });
        if (!known) {
            std::string expected = "user";
            for (const auto& section : sections) expected += ", " + std::string(section.key);
            fail(childPointer("", key),
                 "unknown key \"" + key + "\" (expected one of: " + expected + ")");
        }
    }
    ParsedDescription parsed{parseUser(description), {}};
    for (const auto& section : sections) {
        auto it = description.find(section.key);
        if (it != description.end())
            parsed.steps.push_back(section.parse(*it, childPointer("", section.key), parsed.paths));
    }
    return parsed;
}

// Makes `targetDir` an empty folder ready for a new simulated Mac: creates it
// (its parent must exist), or empties it when it holds an earlier simulated
// Mac. Returns whether it created the folder.
bool prepareTarget(const std::string& targetDir) {
    if (targetDir.empty()) fail("", "no folder given for the simulated Mac");
    struct stat status {};
    if (::lstat(targetDir.c_str(), &status) != 0) {
        if (errno != ENOENT)
            fail("", "cannot use the folder " + targetDir + ": " + std::strerror(errno));
        if (::mkdir(targetDir.c_str(), 0755) != 0)
            fail("", "cannot create the folder " + targetDir + ": " + std::strerror(errno));
        ::chmod(targetDir.c_str(), 0755);
        return true;
    }
    if (S_ISLNK(status.st_mode))
        fail("", "refusing to build into " + targetDir + ": it is a symbolic link");
    std::error_code canonicalError;
    if (fs::canonical(targetDir, canonicalError) == "/")
        fail("", "refusing to build into the machine's own root folder");
    if (!S_ISDIR(status.st_mode))
        fail("", "refusing to build into " + targetDir + ": it is not a folder");

    std::error_code ec;
    const bool empty = fs::is_empty(targetDir, ec);
    if (ec) fail("", "cannot list the folder " + targetDir + ": " + ec.message());
    if (empty) return false;
    struct stat manifest {};
    const std::string manifestPath = targetDir + "/" + std::string(kHostManifestName);
    if (::lstat(manifestPath.c_str(), &manifest) != 0 || !S_ISREG(manifest.st_mode))
        fail("", "refusing to build into " + targetDir +
                     ": the folder is not empty and holds no simulated Mac (no " +
                     std::string(kHostManifestName) + ")");
    atLocation("", [&] { SafeTree(targetDir).clear(); });
    return false;
}

// Writes the whole simulated Mac into the prepared, empty `targetDir`.
void buildInto(const std::string& targetDir, const ParsedDescription& parsed,
               const BuildOptions& options) {
    SafeTree tree = atLocation("", [&] { return SafeTree(targetDir); });
    BuildContext context{tree, parsed.paths, options, {}};
    // The manifest comes first: should the process die half-way, the next
    // build still recognises the folder as a simulated Mac and replaces it.
    writeHostManifest(context);
    buildMacLayout(context);
    installStandinTools(context);
    for (const auto& step : parsed.steps) step(context);
    writeSystemDatabases(context);

    std::stable_sort(context.pendingModes.begin(), context.pendingModes.end(),
                     [](const auto& a, const auto& b) {
                         return std::count(a.first.begin(), a.first.end(), '/') >
                                std::count(b.first.begin(), b.first.end(), '/');
                     });
    for (const auto& pending : context.pendingModes)
        atLocation("", [&] { tree.setMode(pending.first, static_cast<mode_t>(pending.second)); });
}

// Takes away what a failed build wrote, never following a link: the folder is
// removed when the build created it, else left empty. Says what could not be removed.
std::string removeHalfBuiltMac(const std::string& targetDir, bool created) {
    try {
        SafeTree(targetDir).clear();
        if (created && ::rmdir(targetDir.c_str()) != 0)
            return "cannot remove the folder " + targetDir + ": " + std::strerror(errno);
        return {};
    } catch (const TreeFailure& failure) {
        return failure.what();
    }
}

std::string programNextToSelf(const char* name, const char* builtPath) {
    const fs::path self = platform::runningProgramPath();
    if (!self.empty()) {
        std::error_code ec;
        const fs::path sibling = self.parent_path() / name;
        if (fs::is_regular_file(sibling, ec)) return sibling.string();
    }
    return builtPath;
}

}  // namespace

std::string BuildOptions::defaultStandinToolPath() {
    return programNextToSelf("tarnwick-standin", TARNWICK_STANDIN_TOOL_PATH);
}

std::string BuildOptions::defaultSampleAppPath() {
    return programNextToSelf("tarnwick-sample-app", TARNWICK_SAMPLE_APP_PATH);
}

std::optional<BuildError> validateDescription(const nlohmann::json& description) {
    try {
        parseDescription(description);
        return std::nullopt;
    } catch (const BuildFailure& failure) {
        return BuildError{failure.location, failure.what()};
    }
}

std::optional<BuildError> buildSimulatedMac(const nlohmann::json& description,
                                            const std::string& targetDir,
                                            const BuildOptions& options) {
    try {
        // Everything is checked before the first write, so a faulty description changes nothing.
        ParsedDescription parsed = parseDescription(description);
        for (const auto& program : {options.standinToolPath, options.sampleAppPath})
            if (::access(program.c_str(), X_OK) != 0)
                fail("", "the program " + program +
                             " is missing; build the tarnwick-standin and "
                             "tarnwick-sample-app targets first");
        const bool created = prepareTarget(targetDir);
        try {
            buildInto(targetDir, parsed, options);
        } catch (const BuildFailure& failure) {
            const std::string leftover = removeHalfBuiltMac(targetDir, created);
            throw BuildFailure(failure.location,
                               leftover.empty()
                                   ? failure.what()
                                   : std::string(failure.what()) +
                                         "; the half-built Mac could not be removed: " + leftover);
        } catch (...) {
            removeHalfBuiltMac(targetDir, created);
            throw;
        }
        return std::nullopt;
    } catch (const BuildFailure& failure) {
        return BuildError{failure.location, failure.what()};
    }
}

}  // namespace tarnwick::standin
