#include "standin/builder/EcosystemSections.h"

#include <memory>

#include "standin/builder/BuildFailure.h"
#include "standin/builder/Bundles.h"
#include "standin/builder/DescriptionReader.h"
#include "standin/builder/PlistValue.h"

namespace tarnwick::standin {

namespace {

// One folder name: no separators, not "." or "..", not hidden.
std::string singleName(const std::string& name, const std::string& pointer) {
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        fail(pointer, "must be a single folder name, not \"" + name + "\"");
    return name;
}

}  // namespace

BuildStep parseHomebrewCasks(const nlohmann::json& value, const std::string& pointer,
                             const MacPaths&) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    auto folders = std::make_shared<std::vector<std::string>>();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string at = childPointer(pointer, i);
        std::string name;
        std::string version = "latest";
        if (value[i].is_string()) {
            name = singleName(value[i].get<std::string>(), at);
        } else {
            ObjectReader reader(value[i], at, {"name", "version"});
            name = singleName(reader.requiredString("name"), reader.at("name"));
            if (auto v = reader.string("version")) version = singleName(*v, reader.at("version"));
        }
        folders->push_back("opt/homebrew/Caskroom/" + name + "/" + version);
    }
    return [folders](BuildContext& context) {
        for (const auto& folder : *folders)
            atLocation("", [&] { context.tree.makeDirectories(folder); });
    };
}

BuildStep parsePythonFrameworks(const nlohmann::json& value, const std::string& pointer,
                                const MacPaths&) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    struct Python {
        std::string app;
        std::string identifier;
        std::string infoBytes;
    };
    auto pythons = std::make_shared<std::vector<Python>>();
    for (std::size_t i = 0; i < value.size(); ++i) {
        ObjectReader reader(value[i], childPointer(pointer, i), {"version", "identifier"});
        const std::string version =
            singleName(reader.requiredString("version"), reader.at("version"));
        const std::string identifier = reader.string("identifier").value_or("org.python.python");
        PlistHandle info = plistFromJson({{"CFBundleIdentifier", identifier},
                                          {"CFBundleName", "Python"},
                                          {"CFBundleShortVersionString", version},
                                          {"CFBundlePackageType", "APPL"}},
                                         reader.pointer());
        pythons->push_back(
            {"Library/Frameworks/Python.framework/Versions/" + version + "/Resources/Python.app",
             identifier, serializePlist(info.get(), PlistFormat::xml)});
    }
    return [pythons](BuildContext& context) {
        for (const auto& python : *pythons) {
            atLocation("", [&] {
                context.tree.makeDirectories(python.app + "/Contents/MacOS");
                context.tree.writeFile(python.app + "/Contents/Info.plist", python.infoBytes);
            });
            context.launchServicesRegistrations.push_back(
                {"/" + python.app, python.identifier, "Python", "", 0});
        }
    };
}

BuildStep parsePreferencePanes(const nlohmann::json& value, const std::string& pointer,
                               const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string at = childPointer(pointer, i);
        if (!value[i].is_object() || !value[i].contains("path") || !value[i]["path"].is_string())
            fail(at, "must be a bundle with a \"path\"");
        if (!value[i]["path"].get<std::string>().ends_with(".prefPane"))
            fail(childPointer(at, "path"), "a preference pane's name ends in .prefPane");
    }
    // A preference pane is a bundle like an application's, in its own folders.
    return parseApps(value, pointer, paths);
}

}  // namespace tarnwick::standin
