#include "cli/DisplayPaths.h"

namespace tarnwick::cli {

std::string withDisplayPaths(const Host& host, std::string text) {
    if (!host.isSimulated()) return text;
    const std::string prefix = host.root + "/";
    for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        text.erase(at, host.root.size());
    return text;
}

}  // namespace tarnwick::cli
