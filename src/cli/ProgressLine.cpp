#include "cli/ProgressLine.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "cli/TerminalText.h"

namespace tarnwick::cli {
namespace {

constexpr std::size_t kMaxLineBytes = 100;

// Cuts UTF-8 text to at most `limit` bytes, never inside a character.
std::string cut(std::string line, std::size_t limit) {
    if (line.size() <= limit) return line;
    std::size_t end = limit - 3;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    return line.substr(0, end) + "...";
}

}  // namespace

ProgressLine::ProgressLine(const Host& host, std::ostream& err)
    : host_(host), err_(err), active_(&err == &std::cerr && ::isatty(STDERR_FILENO) == 1) {}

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
    std::string line = update.phase;
    if (update.total >= 0)
        line += " " + std::to_string(update.done) + "/" + std::to_string(update.total);
    if (update.itemsFound > 0) line += ", " + std::to_string(update.itemsFound) + " found";
    if (!update.currentPath.empty()) line += "  " + host_.displayPath(update.currentPath);
    std::lock_guard lock(mutex_);
    err_ << "\r\x1b[K" << terminalSafe(cut(std::move(line), kMaxLineBytes), false) << std::flush;
    shown_ = true;
}

}  // namespace tarnwick::cli
