#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "TempDir.h"
#include "platform/Host.h"

namespace tarnwick::testing {

// A simulated Mac built from a description into a fresh temporary folder and
// opened as a host. Throws when the description cannot be built.
class BuiltMac {
  public:
    explicit BuiltMac(const nlohmann::json& description);

    const Host& host() const { return host_; }
    const std::string& root() const { return host_.root; }
    // The on-disk path of a macOS path ("/Applications/Foo.app").
    std::string path(const std::string& macPath) const { return host_.path(macPath); }
    // A path below the root given without its leading "/" ("usr/bin/codesign").
    std::string operator/(const std::string& relative) const { return host_.root + "/" + relative; }
    // A folder beside the Mac for a test's own files.
    const TempDir& scratch() const { return dir_; }

  private:
    TempDir dir_;
    Host host_;
};

// `path`, a path inside `mac`, relative to the Mac's root.
inline std::string relativeTo(const BuiltMac& mac, const std::string& path) {
    return path.substr(mac.root().size() + 1);
}

}  // namespace tarnwick::testing
