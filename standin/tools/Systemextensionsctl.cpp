// The stand-in for macOS's `systemextensionsctl`: lists the system extensions
// database of the simulated Mac (/Library/SystemExtensions/db.plist).
//   systemextensionsctl list [category]
#include <algorithm>
#include <map>
#include <ostream>

#include "standin/common/SimulatedState.h"
#include "standin/tools/ToolContext.h"
#include "standin/tools/ToolSupport.h"

namespace tarnwick::standin {

namespace {

constexpr std::string_view kCategoryPrefix = "com.apple.system_extension.";

// The System Settings pane that recent macOS names after each category's header.
const std::map<std::string, std::string, std::less<>> kSettingsPanes = {
    {"com.apple.system_extension.network_extension", "Network Extensions"},
    {"com.apple.system_extension.endpoint_security", "Endpoint Security Extensions"},
    {"com.apple.system_extension.driver_extension", "Driver Extensions"},
    {"com.apple.system_extension.cmio", "Camera Extensions"},
};

struct Extension {
    std::string category;
    std::string line;
};

// One row: enabled and active flags, team, identifier (version/build), name, [state].
std::string row(plist_t extension) {
    std::string state = stringMember(extension, "state").value_or("");
    std::replace(state.begin(), state.end(), '_', ' ');
    const bool enabled = state.ends_with(" enabled");
    const bool active = state.starts_with("activated");
    plist_t version = plist_dict_get_item(extension, "bundleVersion");
    const std::string identifier = stringMember(extension, "identifier").value_or("");
    return std::string(enabled ? "*" : "") + "\t" + (active ? "*" : "") + "\t" +
           oneLine(stringMember(extension, "teamID").value_or("")) + "\t" + oneLine(identifier) +
           " (" + oneLine(stringMember(version, "CFBundleShortVersionString").value_or("")) + "/" +
           oneLine(stringMember(version, "CFBundleVersion").value_or("")) + ")\t" +
           oneLine(stringMember(extension, "name").value_or(identifier)) + "\t[" + oneLine(state) +
           "]";
}

int usage(ToolContext& context) {
    context.err << "systemextensionsctl: usage:\n"
                   "\tsystemextensionsctl developer [on|off]\n"
                   "\tsystemextensionsctl list [category]\n"
                   "\tsystemextensionsctl reset  - reset all System Extensions state\n"
                   "\tsystemextensionsctl uninstall <teamId> <bundleId>; can also accept '-' "
                   "for teamID\n";
    return 64;
}

}  // namespace

int runSystemextensionsctl(ToolContext& context, const Arguments& arguments) {
    if (arguments.empty() || arguments.size() > 2 || arguments[0] != "list") {
        if (!arguments.empty() && (arguments[0] == "uninstall" || arguments[0] == "reset")) {
            // What a Mac with System Integrity Protection answers.
            context.out << "At this time, this tool cannot be used if System Integrity "
                           "Protection is enabled.\n"
                           "This limitation will be removed in the near future.\n"
                           "Please remember to re-enable System Integrity Protection!\n";
            return 1;
        }
        return usage(context);
    }
    std::optional<std::string> only;
    if (arguments.size() == 2)
        only = arguments[1].starts_with(kCategoryPrefix)
                   ? arguments[1]
                   : std::string(kCategoryPrefix) + arguments[1];

    PlistHandle database = readStateDictionary(context.host, state::kSystemExtensionsDatabase);
    std::vector<std::string> categories;  // in order of first appearance
    std::vector<Extension> extensions;
    for (plist_t extension : dictionaryItems(database.get(), "extensions")) {
        const auto listed = stringArrayMember(extension, "categories");
        const std::string category = listed.empty() ? std::string() : oneLine(listed.front());
        if (category.empty() || (only && category != *only)) continue;
        if (std::find(categories.begin(), categories.end(), category) == categories.end())
            categories.push_back(category);
        extensions.push_back({category, row(extension)});
    }

    context.out << extensions.size() << " extension(s)\n";
    for (const auto& category : categories) {
        context.out << "--- " << category;
        if (auto pane = kSettingsPanes.find(category); pane != kSettingsPanes.end())
            context.out << " (Go to 'System Settings > General > Login Items & Extensions > "
                        << pane->second << "' to modify these system extension(s))";
        context.out << "\nenabled\tactive\tteamID\tbundleID (version)\tname\t[state]\n";
        for (const auto& extension : extensions)
            if (extension.category == category) context.out << extension.line << '\n';
    }
    return 0;
}

}  // namespace tarnwick::standin
