// Why an inspection could not establish a bundle's identity. Looked into only
// once inspection has failed, so the error can say which of its causes it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/inspector/AppInspectorInternal.h"
#include "core/plist/PlistLimits.h"
#include "core/system/PathUtilities.h"

namespace tarnwick::AppInspector {

namespace {

using platform::PlatformError;

// Cocoa's code for a property list that cannot be parsed.
constexpr long kPropertyListReadCorruptError = 3840;

PlatformError systemError(const std::string& what, int errnoValue) {
    PlatformError error = platform::posixError(errnoValue);
    error.description = what + ": " + error.description;
    return error;
}

PlatformError identityError(std::string description) {
    return PlatformError{TarnwickError::domain, 3, std::move(description), nullptr};
}

std::string relativeTo(const std::string& bundlePath, const std::string& path) {
    const std::string prefix = bundlePath + "/";
    return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
}

}  // namespace

PlatformError whyBundleIsMissing(const Host& host, const std::string& bundlePath) {
    struct stat status {};
    if (::stat(bundlePath.c_str(), &status) == 0) {
        PlatformError outside = platform::posixError(ENOENT);
        if (!PathUtilities::liesInsideHost(host, bundlePath))
            outside.description = "a symbolic link that leads out of the simulated Mac";
        return outside;
    }
    const int error = errno;
    struct stat linkStatus {};
    if (error == ENOENT && ::lstat(bundlePath.c_str(), &linkStatus) == 0 &&
        S_ISLNK(linkStatus.st_mode)) {
        PlatformError dangling = platform::posixError(ENOENT);
        dangling.description = "a symbolic link whose target does not exist";
        return dangling;
    }
    return platform::posixError(error);
}

PlatformError whyIdentityIsUnreadable(const Host& host, const std::string& bundlePath) {
    struct stat status {};
    if (::stat(bundlePath.c_str(), &status) != 0) return platform::posixError(errno);
    if (!S_ISDIR(status.st_mode)) {
        PlatformError notFolder = platform::posixError(ENOTDIR);
        notFolder.description = "not a folder";
        return notFolder;
    }

    const auto layout = resolveBundleLayout(host, bundlePath);
    if (!layout) {
        // The layout of a Mac application; the others are rarer and equally absent.
        const std::string macInfo = bundlePath + "/Contents/Info.plist";
        if (::stat(macInfo.c_str(), &status) != 0) return systemError("Contents/Info.plist", errno);
        return identityError("no Info.plist where a bundle keeps one");
    }

    const std::string& info = layout->infoPlistPath;
    const std::string shown = relativeTo(bundlePath, info);
    if (::stat(info.c_str(), &status) != 0) return systemError(shown, errno);
    if (!PathUtilities::liesInsideHost(host, info))
        return identityError(shown + ": a symbolic link that leads out of the simulated Mac");
    if (S_ISDIR(status.st_mode)) return identityError(shown + ": a folder, not a file");
    if (!S_ISREG(status.st_mode)) return identityError(shown + ": not a regular file");
    if (static_cast<std::uint64_t>(status.st_size) > PlistLimits{}.maxBytes)
        return identityError(shown + ": larger than a property list may be (" +
                             std::to_string(PlistLimits{}.maxBytes) + " bytes)");
    const int fd = ::open(info.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return systemError(shown, errno);
    ::close(fd);

    const auto list = PropertyList::readFile(host, info);
    if (!list)
        return PlatformError{platform::kCocoaErrorDomain, kPropertyListReadCorruptError,
                             shown + ": malformed property list", nullptr};
    const PlistNode root = list->root();
    if (!root.isDictionary())
        return identityError(shown + ": the property list is not a dictionary");
    const PlistNode identifier = root["CFBundleIdentifier"];
    if (!identifier.exists()) return identityError(shown + " has no CFBundleIdentifier");
    if (!identifier.isString())
        return identityError("CFBundleIdentifier in " + shown + " is not a string");
    const std::string value = identifier.string().value_or("");
    if (value.empty()) return identityError("CFBundleIdentifier in " + shown + " is empty");
    if (!isUsableBundleIdentifier(value))
        return identityError("CFBundleIdentifier in " + shown +
                             " is no identifier (a slash, a NUL, or only white space)");
    return identityError(shown + " could not be read");
}

}  // namespace tarnwick::AppInspector
