#include "core/system/ParallelTreeWalk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/system/BoundedParallel.h"
#include "core/text/TextUtilities.h"
#include "platform/FolderReader.h"

namespace tarnwick {
namespace {

// Entries the calling thread lists alone before it asks for helpers: a
// small tree is done sooner than threads could be started.
constexpr std::size_t kEntriesBeforeHelpers = 1024;

// A listed folder and its ancestors, for telling a loop from a new folder.
struct FolderNode {
    std::uint64_t device;
    std::uint64_t inode;
    std::shared_ptr<const FolderNode> parent;
};

struct Task {
    std::string path;
    std::shared_ptr<const FolderNode> node;
};

bool isOnPath(const FolderNode* node, std::uint64_t device, std::uint64_t inode) {
    for (; node; node = node->parent.get())
        if (node->device == device && node->inode == inode) return true;
    return false;
}

class Walk {
  public:
    Walk(std::uint64_t rootDevice, const WalkVisitor& visit)
        : rootDevice_(rootDevice), visit_(visit) {}

    // Reports one folder's entries; the folders to enter next go to `found`.
    // Returns how many entries the folder held.
    std::size_t list(std::size_t worker, const Task& task, std::vector<Task>& found) const {
        std::size_t entries = 0;
        const platform::FolderIdentity identity{task.node->device, task.node->inode};
        platform::readFolder(task.path, &identity, [&](const platform::FolderEntry& entry) {
            ++entries;
            WalkedEntry walked{task.path, entry.name, entry.kind, entry.status};
            if (entry.kind == platform::TreeEntryKind::directory) {
                const auto device = static_cast<std::uint64_t>(entry.status->st_dev);
                const auto inode = static_cast<std::uint64_t>(entry.status->st_ino);
                if (isOnPath(task.node.get(), device, inode)) {
                    walked.kind = platform::TreeEntryKind::directoryCycle;
                } else if (device == rootDevice_) {
                    walked.entered = true;
                    found.push_back(
                        {joinedWalkPath(task.path, entry.name),
                         std::make_shared<const FolderNode>(FolderNode{device, inode, task.node})});
                }
            }
            visit_(worker, walked);
        });
        return entries;
    }

    // The calling thread walks alone until the tree proves large.
    void startAlone(Task root, std::size_t workers) {
        pending_.push_back(std::move(root));
        std::vector<Task> found;
        std::size_t listed = 0;
        while (!pending_.empty() && (workers <= 1 || listed < kEntriesBeforeHelpers)) {
            Task task = std::move(pending_.back());
            pending_.pop_back();
            found.clear();
            listed += list(0, task, found);
            // Reversed, so the first subfolder is listed next, as a depth-first walk would.
            std::move(found.rbegin(), found.rend(), std::back_inserter(pending_));
        }
    }

    bool done() const { return pending_.empty(); }

    // One worker: takes folders from the shared stack until every worker is idle
    // and nothing is left. A worker keeps one folder it found for itself.
    void work(std::size_t worker) {
        std::vector<Task> found;
        std::optional<Task> kept;
        for (;;) {
            if (stopped_) return;
            Task task;
            if (kept) {
                task = std::move(*kept);
                kept.reset();
            } else {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return stopped_ || !pending_.empty() || busy_ == 0; });
                if (stopped_ || pending_.empty()) return;
                task = std::move(pending_.back());
                pending_.pop_back();
                ++busy_;
            }
            found.clear();
            try {
                list(worker, task, found);
            } catch (...) {
                std::lock_guard lock(mutex_);
                stopped_ = true;
                ready_.notify_all();
                throw;
            }
            if (!found.empty()) {
                kept = std::move(found.back());
                found.pop_back();
            }
            if (found.empty() && kept) continue;
            std::lock_guard lock(mutex_);
            std::move(found.begin(), found.end(), std::back_inserter(pending_));
            if (!kept) --busy_;
            if (!found.empty() || busy_ == 0) ready_.notify_all();
        }
    }

  private:
    const std::uint64_t rootDevice_;
    const WalkVisitor& visit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Task> pending_;  // guarded by mutex_ once helpers run
    std::size_t busy_ = 0;       // workers holding a folder
    std::atomic<bool> stopped_{false};
};

}  // namespace

std::size_t defaultTreeWalkWorkers() {
    return machineCores();
}

std::string joinedWalkPath(std::string_view folder, std::string_view name) {
    return text::joinPath(folder, name);
}

void walkTreeInParallel(const std::string& root, const struct stat& rootStatus, std::size_t workers,
                        const WalkVisitor& visit) {
    workers = std::max<std::size_t>(workers, 1);
    const auto device = static_cast<std::uint64_t>(rootStatus.st_dev);
    Walk walk(device, visit);
    walk.startAlone({root, std::make_shared<const FolderNode>(FolderNode{
                               device, static_cast<std::uint64_t>(rootStatus.st_ino), nullptr})},
                    workers);
    if (walk.done()) return;
    forEachBounded(workers, workers, [&](std::size_t worker) { walk.work(worker); });
}

}  // namespace tarnwick
