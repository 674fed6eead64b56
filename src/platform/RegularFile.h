#pragma once

#include <cstddef>
#include <string>
#include <variant>

namespace tarnwick::platform {

enum class FileReadFailure {
    missing,           // nothing there, or a name the system cannot open
    notRegularFile,    // a folder, named pipe, socket or device
    pseudoFileSystem,  // a kernel interface posing as a file (procfs, sysfs, ...)
    tooLarge,          // more than the caller's limit
    unreadable,        // permissions or an I/O error
};

// The whole content of a regular file on a real file system, at most
// `maxBytes` bytes. Links are followed. Nothing can block: the file is opened
// without waiting and anything but a regular file is refused before reading.
[[nodiscard]] std::variant<std::string, FileReadFailure> readRegularFile(const std::string& path,
                                                                         std::size_t maxBytes);

// Whether the open file `fd` lives on a kernel interface file system whose
// "files" are not stored data (they may block, never end or report no size).
bool isOnPseudoFileSystem(int fd);

}  // namespace tarnwick::platform
