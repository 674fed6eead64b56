#pragma once

#include <iosfwd>
#include <mutex>

#include "core/system/Progress.h"
#include "platform/Host.h"

namespace tarnwick::cli {

// Progress of long work as one line on standard error, rewritten in place
// while standard error is a terminal (Terminal.h) and cleared when the work is
// done; nothing at all otherwise, so piped output and --json stay clean. The
// line is cut to the terminal's width, never inside a character. Every
// command shows its progress through this one class.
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
