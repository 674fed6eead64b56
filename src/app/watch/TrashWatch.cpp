#include "app/watch/TrashWatch.h"

#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"
#include "platform/TrashFolders.h"

namespace tarnwick::app {

TrashWatch::TrashWatch(Host host, std::unique_ptr<FolderWatcher> watcher, Arrived arrived)
    : host_(std::move(host)),
      watcher_(std::move(watcher)),
      arrived_(std::move(arrived)),
      trashes_(platform::trashFoldersOf(host_)) {
    for (const std::string& trash : trashes_) seen_[trash] = bundleNamesIn(trash);
    watcher_->setChanged([this](const std::string&) { rescan(); });
    rearm();
}

std::set<std::string> TrashWatch::bundleNamesIn(const std::string& folder) const {
    std::set<std::string> names;
    PathUtilities::DirectoryListing listing = PathUtilities::listDirectory(folder);
    for (std::string& name : listing.entries)
        if (name.ends_with(".app")) names.insert(std::move(name));
    return names;
}

void TrashWatch::rearm() {
    // A Trash folder is made on first use: its parents are watched so that it is seen arriving.
    std::vector<std::string> folders;
    for (const std::string& trash : trashes_) {
        std::string folder = trash;
        for (int level = 0; level < 3 && !folder.empty() && folder != "/"; ++level) {
            folders.push_back(folder);
            if (PathUtilities::isDirectory(folder)) break;
            folder = text::deletingLastPathComponent(folder);
        }
    }
    watcher_->watch(folders);
}

void TrashWatch::rescan() {
    for (const std::string& trash : trashes_) {
        std::set<std::string> now = bundleNamesIn(trash);
        std::set<std::string>& before = seen_[trash];
        std::vector<std::string> arrivals;
        for (const std::string& name : now)
            if (!before.count(name)) arrivals.push_back(text::joinPath(trash, name));
        before = std::move(now);
        for (const std::string& path : arrivals) arrived_(path);
    }
    rearm();
}

}  // namespace tarnwick::app
