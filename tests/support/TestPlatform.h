#pragma once

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

struct stat;
struct winsize;

// What the tests need of the operating system beyond POSIX: mounts, what the
// system knows of a process, protection marks and terminals. One file per
// system (linux/, macos/), chosen by CMake. Where macOS has no counterpart the
// call answers why, and the tests that need it skip with that reason.
namespace tarnwick::testing {

// Makes this process's mounts its own (a private mount namespace); empty on
// success, else why not.
std::string enterPrivateMountNamespace();
// A small scratch volume at `path`; `options` are tmpfs's. Empty on success.
std::string mountScratchVolume(const std::string& path, const std::string& options = "size=4m");
// `source` shown again at `target` (the same file system). Empty on success.
std::string bindMount(const std::string& source, const std::string& target);
std::string unmount(const std::string& path);
// A volume at `path` that renames but never without replacing (inside a private
// mount namespace). It holds folders only; `releaseVolume` removes them and
// unmounts it. Empty on success.
std::string mountVolumeWithoutExclusiveRenames(const std::string& path);
std::string releaseVolumeWithoutExclusiveRenames(const std::string& path);
// Hides the kernel's mount table from this process (inside a private mount
// namespace). Empty on success.
std::string hideMountTable();

// Why setuid programs this process starts cannot gain privileges, or nothing.
std::optional<std::string> setuidProgramsPowerless();

// The program a process runs, as the system reports it; empty when unknown.
std::string executableOfProcess(pid_t pid);
// Alive and not a zombie waiting for its parent.
bool isRunningProcess(pid_t pid);
// Processes anywhere on the machine whose command line holds `arguments` in a row.
std::vector<pid_t> processesWithArguments(const std::vector<std::string>& arguments);
// Peak resident memory of this process in KiB, or -1.
long peakResidentKiB();

// Forks a child whose controlling terminal is a new pseudo-terminal of `size`;
// `controller` gets its controlling side. As fork(): 0 in the child.
pid_t forkOnPseudoTerminal(int* controller, const winsize& size);

// Sets or clears the file flag the platform layer reads as protected by the
// system (Linux: immutable; macOS: system no-unlink). Empty, or the refusal.
std::string setProtectedFileFlag(const std::string& path, bool on);
// Gives `path` the extended attribute the platform layer reads as "rootless".
std::string markRootless(const std::string& path);

// A regular file on a kernel interface file system, when the system has one.
std::optional<std::string> kernelInterfaceFile();

// Why the tool's own view of itself (/proc/self) cannot be read, or nothing.
std::optional<std::string> procFilesUnavailable();

// In a child process about to run a check: makes pidfd_open fail as on kernels
// without pidfds. Empty on success, else why not.
std::optional<std::string> kernelWithoutPidFdsUnavailable();
std::string refusePidFdOpen();

// A file's last content and status changes, seconds and nanoseconds of each.
std::array<long long, 4> fileChangeTimes(const struct stat& status);

}  // namespace tarnwick::testing
