/*
 * Measures disk sizes of requested paths on a bounded set of threads that start lazily, one per
 * request, up to `maxThreads_`. Each path has one entry in `entries_` that moves from queued to
 * measuring to measured. Both a worker and sizeOf claim an entry by switching it from queued under
 * `mutex_`, so each path is measured once. The result is published under the lock and announced on
 * `measured_`, on which sizeOf waits. finish, which the destructor calls, stops the workers from
 * taking paths and joins them.
 */
#include "core/system/BackgroundSizes.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "core/system/BoundedParallel.h"
#include "core/system/DiskSize.h"

namespace tarnwick {

BackgroundSizes::BackgroundSizes(std::size_t threads) : maxThreads_(threads) {}

BackgroundSizes::~BackgroundSizes() {
    // The threads are joined before the members they use are destroyed.
    finish();
}

void BackgroundSizes::request(const std::string& path,
                              std::optional<PathUtilities::NameCheck> check) {
    bool startThread = false;
    {
        std::lock_guard lock(mutex_);
        // After stopTaking, new requests are dropped; sizeOf measures such a path itself.
        if (stopping_) return;
        const auto [it, inserted] = entries_.try_emplace(path);
        // A repeated request is ignored, and the first request's check is kept.
        if (!inserted) return;
        it->second.check = std::move(check);
        // The pointers stay valid because unordered_map nodes do not move when the map rehashes.
        queue_.emplace_back(&it->first, &it->second);
        if (startedThreads_ < maxThreads_) {
            ++startedThreads_;
            startThread = true;
        }
    }
    queued_.notify_one();
    // Started outside the lock: starting a thread takes long enough to hold up the others.
    if (!startThread) return;
    std::lock_guard lock(threadsLock_);
    try {
        // If creating the thread fails, `startedThreads_` stays raised, so later requests do not
        // try again.
        threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads only leave more to measure when the sizes are asked for.
    }
}

void BackgroundSizes::stopTaking() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
}

void BackgroundSizes::finish() {
    stopTaking();
    std::lock_guard lock(threadsLock_);
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

void BackgroundSizes::measure(const std::string& path, Entry& entry, std::size_t walkers) {
    PathUtilities::CheckedSize measured;
    std::exception_ptr failure;
    try {
        // The check is set before the entry is queued and never changed after.
        if (entry.check)
            measured = PathUtilities::diskSizeChecking(path, walkers, *entry.check);
        else
            measured.bytes = PathUtilities::diskSize(path, std::nullopt, walkers);
    } catch (...) {
        // The exception is kept and rethrown to each sizeOf call for this path.
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        entry.bytes = measured.bytes;
        entry.noticed = measured.noticed;
        entry.failure = failure;
        entry.state = State::measured;
    }
    measured_.notify_all();
}

void BackgroundSizes::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Stopping ends the worker even with paths still queued; those stay queued for sizeOf.
        if (stopping_) return;
        const auto [path, entry] = queue_.front();
        queue_.pop_front();
        // An entry that sizeOf has claimed in the meantime is skipped.
        if (entry->state != State::queued) continue;
        entry->state = State::measuring;
        // A path alone in the queue may be a large tree: it gets the idle cores.
        const std::size_t walkers = workersPerTask(queue_.size() + 1, maxThreads_);
        lock.unlock();
        measure(*path, *entry, walkers);
        lock.lock();
    }
}

std::int64_t BackgroundSizes::sizeOf(const std::string& path, std::size_t walkers) {
    std::unique_lock lock(mutex_);
    // A path never requested gets a queued entry with no check here, and is measured on this
    // thread.
    Entry& entry = entries_.try_emplace(path).first->second;
    if (entry.state == State::queued) {
        entry.state = State::measuring;
        lock.unlock();
        measure(path, entry, walkers);
        lock.lock();
    }
    // When another thread is measuring the path, this call waits for its result.
    measured_.wait(lock, [&] { return entry.state == State::measured; });
    if (entry.failure) std::rethrow_exception(entry.failure);
    return entry.bytes;
}

std::optional<bool> BackgroundSizes::checkAnswer(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(path);
    // Also nothing while the path is not yet measured, or when its first request brought no check.
    if (it == entries_.end() || it->second.state != State::measured || !it->second.check)
        return std::nullopt;
    return it->second.noticed;
}

}  // namespace tarnwick
