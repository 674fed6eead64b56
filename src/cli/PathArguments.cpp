#include "cli/PathArguments.h"

#include <filesystem>

#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"

namespace fs = std::filesystem;

namespace tarnwick::cli {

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
    return onDisk;
}

}  // namespace tarnwick::cli
