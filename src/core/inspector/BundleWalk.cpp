#include <algorithm>
#include <array>
#include <filesystem>

#include "core/inspector/AppInspectorInternal.h"
#include "core/system/PathUtilities.h"
#include "platform/FileTreeWalk.h"

namespace tarnwick::AppInspector {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 10> kResourceExtensions{
    "strings", "png", "icns", "svg", "pdf", "html", "css", "js", "nib", "car"};
constexpr std::array<std::string_view, 5> kEmbeddedBundleExtensions{"app", "appex", "xpc",
                                                                    "systemextension", "kext"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

}  // namespace

std::vector<std::string> findBuiltInUninstallers(const std::string& contentRoot) {
    std::vector<std::string> found;
    // Folders still to visit, relative to the root; one listing is open at a time.
    std::vector<std::string> pending{std::string()};
    bool atRoot = true;
    while (!pending.empty()) {
        const std::string relativeFolder = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        const fs::path folder =
            relativeFolder.empty() ? fs::path(contentRoot) : fs::path(contentRoot) / relativeFolder;
        fs::directory_iterator it(folder, ec);
        if (ec && atRoot) return found;
        atRoot = false;
        // A failed step ends only this folder's listing; the others are still searched.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const std::string relative =
                relativeFolder.empty() ? name : relativeFolder + "/" + name;
            const std::string lowered = text::asciiLowercased(name);
            std::error_code typeError;
            bool descend = !it->is_symlink(typeError) && it->is_directory(typeError);
            if (lowered.find("uninstall") != std::string::npos &&
                !contains(kResourceExtensions, text::pathExtension(lowered))) {
                found.push_back(text::joinPath(contentRoot, relative));
                // An uninstaller application is one item; what it carries is not searched.
                if (lowered.ends_with(".app")) descend = false;
            }
            if (descend) pending.push_back(relative);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> findEmbeddedBundles(const Host& host, const std::string& bundlePath,
                                             const std::set<std::string>& excluding) {
    std::vector<std::string> found;
    platform::walkPhysicalTree(bundlePath, [&](const platform::TreeEntry& entry) {
        if (entry.kind != platform::TreeEntryKind::directory) return platform::WalkStep::proceed;
        // Standardising never changes a name's extension, so only candidates pay for it.
        if (!contains(kEmbeddedBundleExtensions,
                      text::asciiLowercased(text::pathExtension(entry.path))))
            return platform::WalkStep::proceed;
        std::string path = PathUtilities::standardizedPath(host, std::string(entry.path));
        if (!excluding.contains(path)) found.push_back(std::move(path));
        return platform::WalkStep::proceed;
    });
    std::sort(found.begin(), found.end());
    return found;
}

ComponentKind classifyKind(const std::string& path) {
    const std::string extension = text::asciiLowercased(text::pathExtension(path));
    if (extension == "appex") return ComponentKind::appExtension;
    if (extension == "xpc") return ComponentKind::xpcService;
    if (extension == "systemextension") return ComponentKind::systemExtension;
    if (extension == "kext") return ComponentKind::kernelExtension;
    return ComponentKind::nestedApp;
}

}  // namespace tarnwick::AppInspector
