#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/planner/PlannerInternal.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::ArtifactScanner {

std::optional<PropertyList> readSmallPropertyList(const std::string& path, std::size_t maxBytes) {
    // Non-blocking, so that opening a named pipe never waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
              static_cast<std::uint64_t>(status.st_size) <= maxBytes;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);  // a file that shrank while read is parsed as it now is
    }
    ::close(fd);
    if (!ok || bytes.empty()) return std::nullopt;
    return PropertyList::parse(std::string_view(bytes));
}

LaunchPlistInfo inspectLaunchPlist(const Host& host, const std::string& plistPath) {
    // On a simulated Mac a link that leads out of it is not followed: the Mac's files are
    // all that describes it.
    if (host.isSimulated() &&
        !text::isAtOrBelow(PathUtilities::resolvedPath(host, plistPath), host.root))
        return {};
    const auto plist = readSmallPropertyList(plistPath);
    if (!plist) return {};
    const PlistNode root = plist->root();
    if (!root.isDictionary()) return {};

    LaunchPlistInfo info;
    info.label = root["Label"].string();
    if (auto program = root["Program"].string()) {
        info.program = std::move(program);
    } else if (auto arguments = root["ProgramArguments"].stringArray()) {
        if (!arguments->empty()) info.program = arguments->front();
    }
    return info;
}

}  // namespace tarnwick::ArtifactScanner
