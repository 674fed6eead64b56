#include <string_view>

#include "core/planner/ArtifactScanner.h"
#include "core/text/CaseFolding.h"
#include "platform/ProcessTable.h"

namespace tarnwick::ArtifactScanner {

namespace {

std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::string_view lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isAtOrBelow(std::string_view path, std::string_view folder) {
    if (folder == "/") return path.starts_with('/');
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// Gatekeeper runs a quarantined application from a read-only copy at
// ".../var/folders/../AppTranslocation/{UUID}/d/{Name}.app"; a process there
// runs the bundle of that name. Both sides are in caseless form.
bool runsFromTranslocatedCopy(std::string_view executable, std::string_view bundleName) {
    constexpr std::string_view kMarker = "/apptranslocation/";
    const auto marker = executable.find(kMarker);
    if (marker == std::string_view::npos ||
        executable.substr(0, marker).find("/var/folders/") == std::string_view::npos)
        return false;
    std::string_view rest = executable.substr(marker + kMarker.size());
    // {UUID}/d/{Name}.app, then the path inside the copy.
    for (int skipped = 0; skipped < 2; ++skipped) {
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos || slash == 0) return false;
        rest.remove_prefix(slash + 1);
    }
    const auto end = rest.find('/');
    return rest.substr(0, end) == bundleName;
}

}  // namespace

std::vector<RunningProcessInfo> findProcessesInsideApp(const Host&, const std::string& appPath) {
    std::vector<RunningProcessInfo> inside;
    if (appPath.empty()) return inside;
    // Executable paths are on-disk paths on a simulated Mac as on a real one, so they compare
    // with the bundle's path directly; only the path decides, never a process name. A Mac's
    // disk ignores case and Unicode normalization, so the system may spell the bundle's path
    // otherwise than the listing did: both sides are compared in caseless form.
    const std::string bundle = text::caselessForm(withoutTrailingSlashes(appPath));
    const std::string_view bundleName = lastComponent(bundle);
    for (platform::ProcessExecutable& process : platform::listProcessExecutables()) {
        const std::string executable = text::caselessForm(process.executablePath);
        if (isAtOrBelow(executable, bundle) || runsFromTranslocatedCopy(executable, bundleName))
            inside.push_back({process.pid, std::move(process.executablePath)});
    }
    return inside;
}

}  // namespace tarnwick::ArtifactScanner
