#include "core/inspector/TrashedApps.h"

#include "core/inspector/AppInspectorInternal.h"
#include "core/system/PathUtilities.h"
#include "platform/Trash.h"

namespace tarnwick::AppInspector {

bool liesInTrash(const Host& host, const std::string& bundlePath) {
    return platform::trashFolderHolding(host, bundlePath).has_value();
}

std::optional<InstalledApp> trashedApplication(const Host& host, const std::string& path) {
    if (!path.ends_with(".app")) return std::nullopt;
    // A link in the Trash is not an application that was thrown away; nor is what it leads to.
    if (PathUtilities::isSymlink(path) || !PathUtilities::isDirectory(path)) return std::nullopt;
    if (!liesInTrash(host, path)) return std::nullopt;
    return installedApp(host, path);
}

}  // namespace tarnwick::AppInspector
