#include "cli/PathArguments.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "cli/ErrorReport.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"
#include "platform/HomeDirectory.h"

namespace fs = std::filesystem;

namespace tarnwick::cli {

namespace {

// The folder the invoking shell puts in place of an unquoted "~".
std::string invokingUsersHome() {
    const char* home = std::getenv("HOME");
    std::string folder = home && *home ? home : platform::currentUserHomeDirectory();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// An unquoted "~/Applications/X.app" arrives as the invoking user's own home
// folder, which then names a place on the simulated Mac that rarely exists.
std::optional<std::string> shellTildeHint(const std::string& given, const std::string& onDisk) {
    if (onDisk == given) return std::nullopt;  // a path below the root, not a Mac path
    const std::string home = invokingUsersHome();
    if (home.empty() || home == "/" || !text::isAtOrBelow(given, home)) return std::nullopt;
    struct stat status {};
    if (::lstat(onDisk.c_str(), &status) == 0) return std::nullopt;
    const std::string meant = "~" + given.substr(home.size());
    return "the shell replaced ~ with your own home folder " + home +
           "; for the simulated Mac's home folder, quote the path: " + quotedForShell(meant);
}

}  // namespace

std::string resolvePathArgument(CommandContext& context, const std::string& given) {
    const Host& host = context.host();
    if (!host.isSimulated()) {
        if (given.starts_with("~") || given.starts_with("/")) return given;
        return fs::absolute(given).string();
    }

    // The root as opened is canonical; the root as typed may differ (a link,
    // "..") and a path copied from the command line starts with that one.
    const std::string typedRoot = fs::absolute(*context.rootArgument()).lexically_normal().string();
    std::string onDisk;
    if (given.starts_with("~"))
        onDisk = given;  // the library places it in the managed Mac's home folder
    else if (!given.starts_with("/"))
        onDisk = fs::absolute(given).string();
    else if (text::isAtOrBelow(given, host.root) || text::isAtOrBelow(given, typedRoot))
        onDisk = given;
    else
        onDisk = host.path(given);

    // ".." may climb past the root ("/../elsewhere", "~/../../.."): such a path
    // is not on the managed Mac, and later commands act on what they are given.
    const std::string standardized = PathUtilities::standardizedPath(host, onDisk);
    if (!text::isAtOrBelow(standardized, host.root) && !text::isAtOrBelow(standardized, typedRoot))
        throw UsageError("the path " + given + " lies outside the simulated Mac at " + host.root +
                         "; give a path on that Mac, such as /Applications/Name.app");
    if (auto hint = shellTildeHint(given, onDisk)) context.addHint(*hint);
    return onDisk;
}

}  // namespace tarnwick::cli
