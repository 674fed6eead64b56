#include "cli/AppArguments.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "cli/ErrorReport.h"
#include "cli/PathArguments.h"
#include "core/inspector/AppInspector.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::cli {
namespace {

bool looksLikePath(const std::string& given) {
    return given.find('/') != std::string::npos || given.starts_with("~") || given.starts_with(".");
}

bool existsHere(const std::string& given) {
    struct stat status {};
    return ::lstat(std::filesystem::absolute(given).c_str(), &status) == 0;
}

bool names(const InstalledApp& app, const std::string& wanted) {
    const std::string bundleName = text::lowercased(text::lastPathComponent(app.path));
    const std::string name = text::lowercased(app.name);
    return name == wanted || name + ".app" == wanted || bundleName == wanted ||
           text::lowercased(app.bundleID) == wanted;
}

}  // namespace

std::string resolveAppArgument(CommandContext& context, const std::string& given,
                               std::string_view command) {
    if (looksLikePath(given)) return resolvePathArgument(context, given);
    const Host& host = context.host();
    const std::string wanted = text::lowercased(given);
    std::vector<InstalledApp> matches;
    for (InstalledApp& app : AppInspector::listInstalledApps(host))
        if (names(app, wanted)) matches.push_back(std::move(app));

    if (matches.size() == 1) return matches.front().path;
    const std::string prefix = std::string(command) + ": ";
    if (matches.size() > 1) {
        std::string list;
        for (const InstalledApp& app : matches)
            list +=
                (list.empty() ? "" : ", ") + host.displayPath(app.path) + " (" + app.bundleID + ")";
        throw UsageError(prefix + "'" + given + "' names " + std::to_string(matches.size()) +
                         " applications: " + list + "; give the path of the one you mean");
    }
    // A bundle in the current folder, or one named as a path that is not there.
    if (existsHere(given) || given.ends_with(".app")) return resolvePathArgument(context, given);
    throw UsageError(prefix + "no installed application is named or identified as '" + given +
                     "'; run 'tarnwick-cli apps' to list them, or give the path of an .app bundle");
}

}  // namespace tarnwick::cli
