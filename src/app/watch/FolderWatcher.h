#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick::app {

// Tells when the entries of watched folders change, on the main thread. One
// interface, one implementation per system: Qt's QFileSystemWatcher (inotify)
// on Linux; a Mac would use an FSEvents stream, not written yet.
class FolderWatcher {
  public:
    using Changed = std::function<void(const std::string& folder)>;

    virtual ~FolderWatcher() = default;
    // Watches exactly `folders` from now on (those that exist); replaces the earlier set.
    virtual void watch(const std::vector<std::string>& folders) = 0;
    // Called when an entry of a watched folder was added, removed or renamed.
    virtual void setChanged(Changed changed) = 0;
};

// The implementation of this system.
std::unique_ptr<FolderWatcher> makeFolderWatcher();

}  // namespace tarnwick::app
