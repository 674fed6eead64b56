#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "TestPlatform.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::testing {

// A run of the built tarnwick-cli on a pseudo-terminal of a given width, as a
// person at a terminal runs it.
struct TerminalRun {
    int exitCode = -1;
    std::string terminal;  // everything written to the terminal (and its echo of the input)
    std::string out;       // standard output, when it went to a pipe instead
};

struct TerminalSetup {
    unsigned short columns = 80;
    std::string input;             // typed at the terminal; then the end of input
    bool outputToTerminal = true;  // else standard output goes to a pipe
};

inline TerminalRun runCliOnTerminal(const std::vector<std::string>& arguments,
                                    const TerminalSetup& setup = {}) {
    std::vector<char*> argv{const_cast<char*>(TARNWICK_CLI_PATH)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int outPipe[2] = {-1, -1};
    if (!setup.outputToTerminal && ::pipe(outPipe) != 0) return {};
    winsize size{};
    size.ws_row = 50;
    size.ws_col = setup.columns;
    int controller = -1;
    const pid_t pid = forkOnPseudoTerminal(&controller, size);
    if (pid < 0) return {};
    if (pid == 0) {
        if (outPipe[1] >= 0 && ::dup2(outPipe[1], STDOUT_FILENO) < 0) ::_exit(126);
        ::execv(TARNWICK_CLI_PATH, argv.data());
        ::_exit(127);
    }
    if (outPipe[1] >= 0) ::close(outPipe[1]);
    const std::string typed = setup.input + "\x04";  // ^D: the end of input on an empty line
    (void)!::write(controller, typed.data(), typed.size());

    TerminalRun run;
    bool terminalOpen = true;
    bool pipeOpen = outPipe[0] >= 0;
    char buffer[4096];
    while (terminalOpen || pipeOpen) {
        pollfd ready[2] = {{terminalOpen ? controller : -1, POLLIN, 0},
                           {pipeOpen ? outPipe[0] : -1, POLLIN, 0}};
        const int n = ::poll(ready, 2, 120'000);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {  // a hang: end it, and the test fails on what it got
            ::kill(pid, SIGKILL);
            break;
        }
        if (terminalOpen && ready[0].revents) {
            const ssize_t got = ::read(controller, buffer, sizeof buffer);
            if (got > 0)
                run.terminal.append(buffer, static_cast<std::size_t>(got));
            else if (!(got < 0 && errno == EINTR))
                terminalOpen = false;  // EIO: the terminal's last writer has gone
        }
        if (pipeOpen && ready[1].revents) {
            const ssize_t got = ::read(outPipe[0], buffer, sizeof buffer);
            if (got > 0)
                run.out.append(buffer, static_cast<std::size_t>(got));
            else if (!(got < 0 && errno == EINTR))
                pipeOpen = false;
        }
    }
    ::close(controller);
    if (outPipe[0] >= 0) ::close(outPipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The widest stretch the terminal drew from its first column: text between
// line feeds and carriage returns, the erase-line sequence left out.
inline std::size_t widestLine(const std::string& terminal) {
    std::size_t widest = 0;
    std::string line;
    auto measure = [&] {
        widest = std::max(widest, text::displayWidth(line));
        line.clear();
    };
    for (std::size_t i = 0; i < terminal.size(); ++i) {
        if (terminal.compare(i, 3, "\x1b[K") == 0) {
            i += 2;
        } else if (terminal[i] == '\r' || terminal[i] == '\n') {
            measure();
        } else {
            line += terminal[i];
        }
    }
    measure();
    return widest;
}

// The lines the terminal shows, without the carriage returns of its line ends.
inline std::string withoutCarriageReturns(const std::string& terminal) {
    std::string text;
    for (char c : terminal)
        if (c != '\r') text += c;
    return text;
}

}  // namespace tarnwick::testing
