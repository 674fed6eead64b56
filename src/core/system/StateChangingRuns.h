#pragma once

#include <string>
#include <vector>

// Which runs of the Mac's own tools change the Mac. Such a run goes only
// through the gate (CommandRunner::runEffect); CommandRunner::run refuses it.
namespace tarnwick::CommandRunner {

// Whether running the tool at `executablePath` (known by its file name) with
// `arguments` changes the Mac: every run of osascript and tccutil, and every
// other call of the Mac's tools than their queries. Tools that are not the
// Mac's are not judged.
[[nodiscard]] bool changesMacState(const std::string& executablePath,
                                   const std::vector<std::string>& arguments);

}  // namespace tarnwick::CommandRunner
