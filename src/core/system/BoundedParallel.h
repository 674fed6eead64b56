#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwick {

// The one facility for order-independent work inside a call: calls `body(i)`
// for every i below `count`, at most `maxWorkers` at a time; the calling
// thread is one of the workers. Callers write results into fixed slots, so
// what a call returns never depends on timing. The first exception thrown by a
// call is rethrown once every worker has stopped.
template <typename Body>
void forEachBounded(std::size_t count, std::size_t maxWorkers, Body&& body) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                body(i);
            } catch (...) {
                std::lock_guard lock(failureLock);
                if (!failure) failure = std::current_exception();
                next = count;
            }
        }
    };

    std::vector<std::thread> helpers;
    const std::size_t helperCount =
        std::min(std::max<std::size_t>(maxWorkers, 1), count) - (count > 0 ? 1 : 0);
    for (std::size_t i = 0; i < helperCount; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads only make the run slower
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

// `forEachBounded` for many small calls: each worker takes `chunk` consecutive
// indices at a time, so that handing out work does not outweigh the work.
template <typename Body>
void forEachBoundedInChunks(std::size_t count, std::size_t chunk, std::size_t maxWorkers,
                            Body&& body) {
    chunk = std::max<std::size_t>(chunk, 1);
    forEachBounded((count + chunk - 1) / chunk, maxWorkers, [&](std::size_t task) {
        const std::size_t last = std::min(count, (task + 1) * chunk);
        for (std::size_t i = task * chunk; i < last; ++i) body(i);
    });
}

// The machine's cores, at least one. Asked of the system once: asking reads a file.
inline std::size_t machineCores() {
    static const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return cores;
}

// How many threads each of `tasks` concurrent tasks may start itself when at
// most `maxWorkers` of them run at once, so that nested parallel work stays
// within one thread per core instead of multiplying.
inline std::size_t workersPerTask(std::size_t tasks, std::size_t maxWorkers) {
    const std::size_t cores = machineCores();
    const std::size_t running = std::clamp<std::size_t>(std::min(tasks, maxWorkers), 1, cores);
    return std::max<std::size_t>(1, cores / running);
}

}  // namespace tarnwick
