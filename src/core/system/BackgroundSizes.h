#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/system/DiskSize.h"

namespace tarnwick {

// Disk sizes (PathUtilities::diskSize) of paths measured by threads of their own
// while the caller goes on with other work. Each path is measured once; asking for
// a size that nobody has started on measures it on the asking thread, one that is
// being measured waits for it. Safe to use from several threads.
class BackgroundSizes {
  public:
    explicit BackgroundSizes(std::size_t threads);
    ~BackgroundSizes();
    BackgroundSizes(const BackgroundSizes&) = delete;
    BackgroundSizes& operator=(const BackgroundSizes&) = delete;

    // Queues `path` for measuring; the threads start with the first path. A `check` is
    // answered by the walk that measures the path, when this request is its first.
    void request(const std::string& path,
                 std::optional<PathUtilities::NameCheck> check = std::nullopt);
    // The threads take no more paths; those they are measuring are finished.
    void stopTaking();
    // `stopTaking`, and returns once the threads have ended: no check runs after it.
    void finish();
    // The size of `path`. When it is still to be measured, it is measured here,
    // with up to `walkers` threads. Rethrows what its measuring threw.
    std::int64_t sizeOf(const std::string& path, std::size_t walkers);
    // Once `sizeOf(path)` returned: the answer to the check its first request brought,
    // or nothing when it brought none.
    std::optional<bool> checkAnswer(const std::string& path);

  private:
    enum class State { queued, measuring, measured };
    struct Entry {
        State state = State::queued;
        std::int64_t bytes = 0;
        std::exception_ptr failure;
        std::optional<PathUtilities::NameCheck> check;
        bool noticed = false;
    };

    void work();
    // Measures the entry claimed by this thread and publishes the outcome.
    void measure(const std::string& path, Entry& entry, std::size_t walkers);

    const std::size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable queued_;    // a path to measure, or stopping: for the threads
    std::condition_variable measured_;  // an entry measured: for `sizeOf`
    std::unordered_map<std::string, Entry> entries_;  // nodes stay put: queue_ points into it
    std::deque<std::pair<const std::string*, Entry*>> queue_;
    bool stopping_ = false;
    std::size_t startedThreads_ = 0;
    std::mutex threadsLock_;  // guards threads_, which mutex_ does not
    std::vector<std::thread> threads_;
};

}  // namespace tarnwick
