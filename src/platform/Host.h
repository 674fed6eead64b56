#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarnwick {

// The Mac that an operation manages: the real system (empty root) or a
// simulated Mac, a directory laid out like a Mac's file system.
struct Host {
    std::string root;  // prefix of every fixed macOS path; empty for the real system
    std::string home;  // the user's home folder, root included
    std::optional<std::string> userCacheDir;  // Darwin per-user cache folder
    std::optional<std::string> userTempDir;   // Darwin per-user temporary folder

    // The on-disk location of a fixed macOS path ("/Library/Caches", "/usr/bin/codesign").
    std::string path(std::string_view macPath) const;
    // A path below the home folder ("Library/Caches"); empty gives the home itself.
    std::string homePath(std::string_view relative) const;
    // A path the Mac itself holds or prints (a launch plist's Program, a tool's output)
    // mapped to where it lies on disk: "." and ".." resolved as text, never above the
    // Mac's "/". Absent for a relative path.
    std::optional<std::string> onDiskPath(std::string_view macPath) const;
    // The reverse: the Mac's own path of an on-disk path; absent outside the Mac.
    std::optional<std::string> macPath(std::string_view onDiskPath) const;
    bool isSimulated() const { return !root.empty(); }
    // The path shown to a person: relative to a simulated Mac's root, unchanged otherwise.
    std::string displayPath(std::string_view onDiskPath) const;

    bool operator==(const Host&) const = default;
};

inline constexpr std::string_view kHostManifestName = ".host.json";

struct HostOpenError {
    std::string message;
};

// The real system: home from the platform's home-directory service, per-user
// folders from the platform where it has them.
Host realHost();

// Opens a simulated Mac by its root; the manifest ".host.json" names the home
// folder and the per-user folders relative to the root.
[[nodiscard]] std::variant<Host, HostOpenError> openSimulatedHost(const std::string& root);

// The real system when `root` is empty, a simulated Mac otherwise.
[[nodiscard]] std::variant<Host, HostOpenError> openHost(const std::string& root);

}  // namespace tarnwick
