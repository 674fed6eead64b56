// The stand-in for macOS's `profiles`: the configuration profiles installed on
// the simulated Mac (state::kConfigurationProfiles). Root sees the
// computer-level profiles, anyone else the profiles of the Mac's user.
//   profiles list [-type configuration]
//   profiles show [-type configuration]
#include <ostream>

#include "core/text/TextUtilities.h"
#include "standin/common/SimulatedState.h"
#include "standin/tools/ToolContext.h"
#include "standin/tools/ToolSupport.h"

namespace tarnwick::standin {

namespace {

constexpr int kUsage = 64;

int usage(ToolContext& context) {
    context.err << "Usage: profiles <command> [options]\n"
                   "  list -type configuration     List the installed configuration profiles\n"
                   "  show -type configuration     Show the installed configuration profiles\n";
    return kUsage;
}

void showProfile(std::ostream& out, const std::string& prefix, plist_t profile) {
    const auto attribute = [&](std::string_view key, const std::string& value) {
        out << prefix << " attribute: " << key << ": " << oneLine(value) << '\n';
    };
    attribute("name", stringMember(profile, "name").value_or(""));
    attribute("configurationDescription", stringMember(profile, "description").value_or(""));
    attribute("installationDate", utcTimestamp(dateMember(profile, "installDate").value_or(0)));
    attribute("organization", stringMember(profile, "organization").value_or(""));
    attribute("profileIdentifier", stringMember(profile, "identifier").value_or(""));
    attribute("profileUUID", stringMember(profile, "uuid").value_or(""));
    attribute("profileType", "Configuration");
    attribute("removalDisallowed",
              booleanMember(profile, "removalDisallowed").value_or(false) ? "TRUE" : "FALSE");
    attribute("version", "1");
    const auto payloads = dictionaryItems(profile, "payloads");
    out << prefix << " payload count = " << payloads.size() << '\n';
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        const std::string payload = prefix + " \tpayload[" + std::to_string(i + 1) + "] ";
        for (const char* key : {"name", "type", "identifier", "uuid"})
            out << payload << key << "\t= " << oneLine(stringMember(payloads[i], key).value_or(""))
                << '\n';
    }
}

}  // namespace

int runProfiles(ToolContext& context, const Arguments& arguments) {
    const bool known =
        (arguments.size() == 1 ||
         (arguments.size() == 3 && arguments[1] == "-type" && arguments[2] == "configuration")) &&
        (arguments[0] == "list" || arguments[0] == "show");
    if (arguments.empty() || !known) return usage(context);
    const bool show = arguments[0] == "show";

    const bool root = runsAsRoot();
    const std::string user = text::lastPathComponent(context.host.home);
    PlistHandle store = readStateDictionary(context.host, state::kConfigurationProfiles);
    std::vector<plist_t> profiles;
    for (plist_t profile : dictionaryItems(store.get(), "profiles")) {
        const std::string scope = stringMember(profile, "scope").value_or("system");
        if (root ? scope == "system"
                 : scope == "user" && stringMember(profile, "user").value_or(user) == user)
            profiles.push_back(profile);
    }

    std::ostream& out = context.out;
    const std::string owner = root ? "_computerlevel" : oneLine(user);
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const std::string prefix = owner + "[" + std::to_string(i + 1) + "]";
        if (show)
            showProfile(out, prefix, profiles[i]);
        else
            out << prefix << " attribute: profileIdentifier: "
                << oneLine(stringMember(profiles[i], "identifier").value_or("")) << '\n';
    }
    if (profiles.empty())
        out << (root ? "There are no configuration profiles installed in the system domain\n"
                     : "There are no configuration profiles installed for user '" + owner + "'\n");
    else if (root)
        out << "There are " << profiles.size() << " system configuration profiles installed\n";
    else
        out << "There are " << profiles.size() << " user configuration profiles installed for '"
            << owner << "'\n";
    return 0;
}

}  // namespace tarnwick::standin
