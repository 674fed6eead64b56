#pragma once

#include <iosfwd>
#include <mutex>

#include "core/system/Progress.h"
#include "platform/Host.h"

namespace tarnwick::cli {

// One line on standard error, rewritten in place while standard error is a
// terminal and cleared when the work is done; nothing at all otherwise, so
// piped output and --json stay clean.
class ProgressLine {
  public:
    ProgressLine(const Host& host, std::ostream& err);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Empty when standard error is not a terminal.
    ProgressObserver observer();
    // Clears the line, so that text written next starts on a clean line.
    void clear();

  private:
    void show(const ProgressUpdate& update);

    const Host& host_;
    std::ostream& err_;
    bool active_;
    bool shown_ = false;
    std::mutex mutex_;
};

}  // namespace tarnwick::cli
