#include "cli/DisplayPaths.h"

namespace tarnwick::cli {

std::string withDisplayPaths(const Host& host, const std::string& text) {
    if (!host.isSimulated()) return text;
    // One pass, so a note naming every file of a large bundle stays cheap.
    const std::string prefix = host.root + "/";
    std::string shown;
    shown.reserve(text.size());
    std::size_t from = 0;
    for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, from)) {
        shown.append(text, from, at - from);
        from = at + host.root.size();
    }
    shown.append(text, from, std::string::npos);
    return shown;
}

}  // namespace tarnwick::cli
