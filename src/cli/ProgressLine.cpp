#include "cli/ProgressLine.h"

#include <ostream>
#include <string>

#include "cli/Terminal.h"
#include "cli/TerminalText.h"
#include "cli/TextFit.h"
#include "core/system/PathUtilities.h"
#include "core/text/ByteCount.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::cli {

ProgressLine::ProgressLine(const Host& host, std::ostream& err)
    : host_(host), err_(err), active_(isTerminal(err)) {}

ProgressLine::~ProgressLine() {
    clear();
}

ProgressObserver ProgressLine::observer() {
    if (!active_) return {};
    return [this](const ProgressUpdate& update) { show(update); };
}

void ProgressLine::clear() {
    std::lock_guard lock(mutex_);
    if (shown_) err_ << "\r\x1b[K" << std::flush;
    shown_ = false;
}

void ProgressLine::show(const ProgressUpdate& update) {
    std::string line = oneLine(update.phase);
    if (update.total > 0)
        line += " " + std::to_string(update.done) + "/" + std::to_string(update.total);
    else if (update.total < 0 && update.done > 0)
        line += ", " + std::to_string(update.done) + " folders listed";
    if (update.itemsFound > 0) line += ", " + std::to_string(update.itemsFound) + " found";
    if (update.bytesMeasured > 0) line += ", " + text::formatBytes(update.bytesMeasured);
    // One column short of the width: a full last column would wrap on some terminals.
    const std::size_t columns = terminalColumns(err_).value_or(80) - 1;
    line = elidedAtEnd(line, columns);
    const std::size_t used = text::displayWidth(line);
    if (!update.currentPath.empty() && used + 4 < columns)
        line +=
            "  " + elidedPath(oneLine(host_.displayPath(update.currentPath)), columns - used - 2);
    std::lock_guard lock(mutex_);
    err_ << "\r\x1b[K" << line << std::flush;
    shown_ = true;
}

}  // namespace tarnwick::cli
