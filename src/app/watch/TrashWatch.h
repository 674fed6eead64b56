#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/watch/FolderWatcher.h"
#include "platform/Host.h"

namespace tarnwick::app {

// Notices entries named like application bundles arriving in the Mac's Trash
// folders while the window is open. What was there when watching began is not
// news. Whether an arrival is really an application is for the caller to judge.
class TrashWatch {
  public:
    using Arrived = std::function<void(const std::string& path)>;

    TrashWatch(Host host, std::unique_ptr<FolderWatcher> watcher, Arrived arrived);

    // Lists the Trash folders again and reports what is new; the watcher calls it.
    void rescan();

  private:
    std::set<std::string> bundleNamesIn(const std::string& folder) const;
    void rearm();

    Host host_;
    std::unique_ptr<FolderWatcher> watcher_;
    Arrived arrived_;
    std::vector<std::string> trashes_;
    std::map<std::string, std::set<std::string>> seen_;  // per Trash folder
};

}  // namespace tarnwick::app
