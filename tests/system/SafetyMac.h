#pragma once

#include <ostream>
#include <string>

#include "TempDir.h"
#include "core/system/PathSafety.h"

namespace tarnwick::PathSafety {
// Readable failure messages.
inline void PrintTo(const ValidationResult& result, std::ostream* out) {
    *out << "{" << (result.isSafe ? "safe" : "unsafe") << ", \"" << result.reason << "\"}";
}
}  // namespace tarnwick::PathSafety

namespace tarnwick::testing {

// A simulated Mac with the folders the safety rules name; var and tmp are
// links into private as on a Mac, and the Darwin per-user folders lie below
// var/folders.
struct SafetyMac {
    TempDir dir;
    Host host;

    SafetyMac() {
        host.root = dir / "mac";
        host.home = dir.makeDir("mac/Users/alex");
        for (const char* folder :
             {"Applications", "Library/LaunchDaemons", "Users/alex/Library/Caches/com.vendor.app",
              "Users/alex/Library/Preferences", "private/var/folders/xy/abc/C",
              "private/var/folders/xy/abc/T", "private/tmp"})
            dir.makeDir(std::string("mac/") + folder);
        dir.makeSymlink("mac/var", "private/var");
        dir.makeSymlink("mac/tmp", "private/tmp");
        host.userCacheDir = mac("private/var/folders/xy/abc/C/");
        host.userTempDir = mac("var/folders/xy/abc/T");
    }
    std::string mac(const std::string& relative) const { return host.root + "/" + relative; }
    std::string home(const std::string& relative) const { return host.home + "/" + relative; }
    std::string cacheDir() const { return mac("var/folders/xy/abc/C"); }
    std::string cache(const std::string& name) const { return cacheDir() + "/" + name; }
};

inline PathSafety::ValidationResult refused(const std::string& reason) {
    return {false, reason};
}

inline const PathSafety::ValidationResult kOK{true, "OK"};

}  // namespace tarnwick::testing
