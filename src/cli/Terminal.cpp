/*
 * Maps the standard output and error streams to their descriptors and asks the system whether each
 * is a terminal and how many columns it has.
 */
#include "cli/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

namespace tarnwick::cli {
namespace {

constexpr std::size_t kColumnsWhenUnknown = 80;

// Only std::cout, std::cerr and std::clog map to a descriptor. Any other stream, such as a string
// stream, gives -1 and is never a terminal.
int descriptorOf(const std::ostream& stream) {
    if (&stream == &std::cout) return STDOUT_FILENO;
    if (&stream == &std::cerr || &stream == &std::clog) return STDERR_FILENO;
    return -1;
}

}  // namespace

bool isTerminal(const std::ostream& stream) {
    const int fd = descriptorOf(stream);
    return fd >= 0 && ::isatty(fd) == 1;
}

bool inputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<std::size_t> terminalColumns(const std::ostream& stream) {
    if (!isTerminal(stream)) return std::nullopt;
    winsize size{};
    // A failed size query or a reported width of zero falls back to 80 columns.
    if (::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return kColumnsWhenUnknown;
    return size.ws_col;
}

}  // namespace tarnwick::cli
