#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace tarnwick {

// What a long operation reports while it runs. Observing never changes a result.
struct ProgressUpdate {
    std::string phase;               // short text naming the current step
    std::int64_t done = 0;           // units finished in this phase
    std::int64_t total = -1;         // units in this phase; -1 when not known
    std::string currentPath;         // the folder or item being worked on, if any
    std::int64_t itemsFound = 0;     // traces or artifacts found so far
    std::int64_t bytesMeasured = 0;  // bytes measured so far
};

// Called from the operation's own thread (or one of its workers, one call at a
// time); may be empty.
using ProgressObserver = std::function<void(const ProgressUpdate&)>;

}  // namespace tarnwick
