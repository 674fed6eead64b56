#include "core/system/StateChangingRuns.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/text/TextUtilities.h"

namespace tarnwick::CommandRunner {
namespace {

using namespace std::string_view_literals;
using Names = std::initializer_list<std::string_view>;

bool firstIsOneOf(const std::vector<std::string>& arguments, Names queries) {
    return !arguments.empty() &&
           std::find(queries.begin(), queries.end(), arguments.front()) != queries.end();
}

bool anyIsOneOf(const std::vector<std::string>& arguments, Names verbs) {
    return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
        return std::find(verbs.begin(), verbs.end(), argument) != verbs.end();
    });
}

}  // namespace

bool changesMacState(const std::string& executablePath, const std::vector<std::string>& arguments) {
    const std::string tool = text::lastPathComponent(executablePath);
    if (tool == "osascript" || tool == "tccutil") return true;
    // Queries are listed; anything else these tools are asked changes something.
    if (tool == "defaults")
        return !firstIsOneOf(arguments, {"read", "read-type", "domains", "find"});
    if (tool == "launchctl")
        return !firstIsOneOf(arguments, {"print", "list", "print-disabled", "blame", "version"});
    if (tool == "lsregister") return !firstIsOneOf(arguments, {"-dump"});
    if (tool == "security")
        return !firstIsOneOf(arguments,
                             {"dump-keychain", "find-generic-password", "find-internet-password",
                              "find-certificate", "find-identity", "show-keychain-info"});
    if (tool == "sfltool") return !firstIsOneOf(arguments, {"dumpbtm"});
    if (tool == "systemextensionsctl") return !firstIsOneOf(arguments, {"list"});
    if (tool == "profiles") return !firstIsOneOf(arguments, {"list", "show", "status", "-P", "-L"});
    // Tools whose queries take many forms: their changing verbs are listed.
    if (tool == "pkgutil")
        return anyIsOneOf(arguments, {"--forget", "--learn", "--expand", "--flatten"});
    if (tool == "pluginkit") return anyIsOneOf(arguments, {"-e", "-a", "-r", "-i"});
    if (tool == "codesign") return anyIsOneOf(arguments, {"-s", "--sign", "--remove-signature"});
    return false;
}

}  // namespace tarnwick::CommandRunner
