/*
 * Runs a program in a forked child with stdout and stderr redirected to files in a temporary
 * folder, waits for it, and returns its exit status with both outputs. readFileText reads a whole
 * file as bytes.
 */
#include "StandinTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tarnwick::testing {

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& argv0, const std::string& cwd) {
    // Output goes to files so that neither stream can block the child.
    TempDir capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // 126 marks a failed chdir or redirection and 127 a failed execv, keeping setup failures
        // apart from the program's own status.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        if (!std::freopen(outPath.c_str(), "w", stdout) ||
            !std::freopen(errPath.c_str(), "w", stderr))
            ::_exit(126);
        std::vector<char*> argv;
        std::string first = argv0.empty() ? program : argv0;
        argv.push_back(first.data());
        // execv needs mutable char pointers, so the arguments are copied first.
        std::vector<std::string> copies = arguments;
        for (auto& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    int status = 0;
    // exitCode stays -1 when fork or waitpid fails, or when a signal ended the child.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = readFileText(outPath);
    run.err = readFileText(errPath);
    return run;
}

std::string readFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tarnwick::testing
