#include <QFileSystemWatcher>
#include <QSet>

#include "app/watch/FolderWatcher.h"

namespace tarnwick::app {
namespace {

class QtFolderWatcher : public FolderWatcher {
  public:
    QtFolderWatcher() {
        QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_,
                         [this](const QString& folder) {
                             if (changed_) changed_(folder.toStdString());
                         });
    }

    void watch(const std::vector<std::string>& folders) override {
        QStringList wanted;
        for (const auto& folder : folders) wanted << QString::fromStdString(folder);
        const QStringList current = watcher_.directories();
        QStringList gone;
        for (const QString& folder : current)
            if (!wanted.contains(folder)) gone << folder;
        if (!gone.isEmpty()) watcher_.removePaths(gone);
        QStringList added;
        for (const QString& folder : wanted)
            if (!current.contains(folder)) added << folder;
        // Folders that do not exist (yet) are refused; the caller watches their parents.
        if (!added.isEmpty()) watcher_.addPaths(added);
    }

    void setChanged(Changed changed) override { changed_ = std::move(changed); }

  private:
    QFileSystemWatcher watcher_;
    Changed changed_;
};

}  // namespace

std::unique_ptr<FolderWatcher> makeFolderWatcher() {
    return std::make_unique<QtFolderWatcher>();
}

}  // namespace tarnwick::app
