#include "core/system/BackgroundSizes.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "core/system/BoundedParallel.h"
#include "core/system/DiskSize.h"

namespace tarnwick {

BackgroundSizes::BackgroundSizes(std::size_t threads) : maxThreads_(threads) {}

BackgroundSizes::~BackgroundSizes() {
    stopTaking();
    for (std::thread& thread : threads_) thread.join();
}

void BackgroundSizes::request(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    const auto [it, inserted] = entries_.try_emplace(path);
    if (!inserted) return;
    queue_.emplace_back(&it->first, &it->second);
    if (threads_.size() < maxThreads_) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads only leave more to measure when the sizes are asked for.
        }
    }
    changed_.notify_one();
}

void BackgroundSizes::stopTaking() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

void BackgroundSizes::measure(const std::string& path, Entry& entry, std::size_t walkers) {
    std::int64_t bytes = 0;
    std::exception_ptr failure;
    try {
        bytes = PathUtilities::diskSize(path, std::nullopt, walkers);
    } catch (...) {
        failure = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    entry.bytes = bytes;
    entry.failure = failure;
    entry.state = State::measured;
    changed_.notify_all();
}

void BackgroundSizes::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        const auto [path, entry] = queue_.front();
        queue_.pop_front();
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
    Entry& entry = entries_.try_emplace(path).first->second;
    if (entry.state == State::queued) {
        entry.state = State::measuring;
        lock.unlock();
        measure(path, entry, walkers);
        lock.lock();
    }
    changed_.wait(lock, [&] { return entry.state == State::measured; });
    if (entry.failure) std::rethrow_exception(entry.failure);
    return entry.bytes;
}

}  // namespace tarnwick
