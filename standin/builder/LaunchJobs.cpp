#include "standin/builder/LaunchJobs.h"

#include <memory>

#include "standin/builder/BuildFailure.h"
#include "standin/builder/PlistValue.h"
#include "standin/builder/StateFiles.h"
#include "standin/common/SimulatedState.h"

namespace tarnwick::standin {

namespace {

struct LaunchJob {
    std::string pointer;
    std::string plistMacPath;  // where the job's plist lies, as the Mac names it
    std::string bytes;         // the serialized plist
    std::optional<std::string> label;
    std::optional<std::string> program;  // Program, else the first of ProgramArguments
    std::string domain;                  // "gui" or "system"
    bool loaded = false;
    std::optional<std::string> bootout;  // "slow" or "fails"; a normal bootout otherwise
};

// The program as launchd reads it: "~/…" stands for the Mac's home folder;
// anything else is written as given (any text a vendor may have put there).
std::string homeExpanded(const std::string& program, const MacPaths& paths) {
    return program.starts_with("~/") ? "/" + paths.home + program.substr(1) : program;
}

LaunchJob parseJob(const nlohmann::json& value, const std::string& pointer, const MacPaths& paths) {
    ObjectReader reader(value, pointer,
                        {"label", "scope", "fileName", "program", "programArguments", "keys",
                         "format", "loaded", "bootout"});
    LaunchJob job;
    job.pointer = pointer;
    job.label = lineString(reader, "label");
    if (job.label && job.label->empty()) fail(reader.at("label"), "must not be empty");
    const std::string scope =
        reader.choice("scope", {"user", "agents", "daemons"}).value_or("user");
    const std::string folder = scope == "user"     ? "~/Library/LaunchAgents"
                               : scope == "agents" ? "/Library/LaunchAgents"
                                                   : "/Library/LaunchDaemons";
    job.domain = scope == "daemons" ? "system" : "gui";

    std::string fileName;
    if (auto name = reader.string("fileName"))
        fileName = *name;
    else if (job.label)
        fileName = *job.label + ".plist";
    else
        fail(pointer, "needs a \"label\" or a \"fileName\"");
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find('/') != std::string::npos)
        fail(reader.has("fileName") ? reader.at("fileName") : reader.at("label"),
             "must make a plain file name, not \"" + fileName + "\"");
    job.plistMacPath = macPathText(folder + "/" + fileName, pointer, paths);
    const std::string written = paths.rootRelative(job.plistMacPath, pointer);
    refuseReservedPath(written, pointer);

    // The plist: the further keys first, then Label, Program, ProgramArguments.
    PlistHandle plist(plist_new_dict());
    if (const auto* keys = reader.find("keys")) {
        if (!keys->is_object()) fail(reader.at("keys"), "must be an object of plist members");
        // A lone "$…" member would read as a value tag; the keys are always a dictionary.
        const bool tagLike = keys->size() == 1 && keys->begin().key().starts_with("$");
        plist = tagLike ? plistFromJson(nlohmann::json{{"$dict", *keys}}, reader.at("keys"))
                        : plistFromJson(*keys, reader.at("keys"));
    }
    if (job.label) plist_dict_set_item(plist.get(), "Label", newPlistString(*job.label));
    if (auto program = reader.string("program")) {
        job.program = homeExpanded(*program, paths);
        plist_dict_set_item(plist.get(), "Program", newPlistString(*job.program));
    }
    const auto arguments = reader.array("programArguments");
    if (!arguments.empty() || reader.has("programArguments")) {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const std::string at = childPointer(reader.at("programArguments"), i);
            if (!arguments[i]->is_string()) fail(at, "must be a string");
            std::string text = arguments[i]->get<std::string>();
            texts.push_back(i == 0 ? homeExpanded(text, paths) : text);
        }
        if (!job.program && !texts.empty()) job.program = texts.front();
        plist_dict_set_item(plist.get(), "ProgramArguments", plistStringArray(texts));
    }
    const PlistFormat format = plistFormatFrom(reader.find("format"), reader.at("format"));
    job.bytes = serializePlist(plist.get(), format);

    job.loaded = reader.boolean("loaded").value_or(false);
    if (job.loaded && !job.label)
        fail(reader.at("loaded"), "a job without a label cannot be loaded");
    if (auto bootout = reader.choice("bootout", {"normal", "slow", "fails"})) {
        if (!job.loaded) fail(reader.at("bootout"), "only a loaded job can be booted out");
        if (*bootout != "normal") job.bootout = *bootout;
    }
    return job;
}

}  // namespace

BuildStep parseLaunchJobs(const nlohmann::json& value, const std::string& pointer,
                          const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    auto jobs = std::make_shared<std::vector<LaunchJob>>();
    for (std::size_t i = 0; i < value.size(); ++i)
        jobs->push_back(parseJob(value[i], childPointer(pointer, i), paths));
    return [jobs, pointer](BuildContext& context) {
        PlistHandle loaded(plist_new_array());
        for (const auto& job : *jobs) {
            const std::string written = context.paths.rootRelative(job.plistMacPath, job.pointer);
            atLocation(job.pointer, [&] { context.tree.writeFile(written, job.bytes); });
            if (!job.loaded) continue;
            plist_t entry = plist_new_dict();
            plist_dict_set_item(entry, "Label", newPlistString(*job.label));
            plist_dict_set_item(entry, "Domain", newPlistString(job.domain));
            plist_dict_set_item(entry, "Plist", newPlistString(job.plistMacPath));
            if (job.program) plist_dict_set_item(entry, "Program", newPlistString(*job.program));
            if (job.bootout) plist_dict_set_item(entry, "Bootout", newPlistString(*job.bootout));
            plist_array_append_item(loaded.get(), entry);
        }
        plist_t state = plist_new_dict();
        plist_dict_set_item(state, "jobs", loaded.release());
        writePlistFile(context, state::kLoadedLaunchJobs, state, PlistFormat::xml, pointer);
    };
}

}  // namespace tarnwick::standin
