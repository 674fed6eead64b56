#include "cli/PathArguments.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace tarnwick::cli {

namespace {

bool isAtOrBelow(const std::string& path, std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (path == folder) return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

}  // namespace

std::string resolvePathArgument(CommandContext& context, const std::string& given) {
    if (given.starts_with("~")) return given;
    if (!given.starts_with("/")) return fs::absolute(given).string();

    const Host& host = context.host();
    if (!host.isSimulated()) return given;
    // The root as opened is canonical; the root as typed may differ (a link,
    // "..") and a path copied from the command line starts with that one.
    const std::string typedRoot = fs::absolute(*context.rootArgument()).lexically_normal().string();
    if (isAtOrBelow(given, host.root) || isAtOrBelow(given, typedRoot)) return given;
    return host.path(given);
}

}  // namespace tarnwick::cli
