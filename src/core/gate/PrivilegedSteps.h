#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Host.h"

// Tarnwick's own privileged program (`tarnwick-privileged-step`): what runs as
// root after an administrator prompt. It acts only on what it checks itself:
// every step is checked again with the gate's rules, folders are opened
// without following links and items renamed relative to them; it changes no
// owner and no mode.
//
//   tarnwick-privileged-step [--root MAC] --user UID STEP…
//   STEP: move SOURCE TRASH-NAME            into the user's Trash folder for SOURCE
//         put-back TRASH-ITEM ORIGINAL folder|item OWNER MODE
//         bootout system|gui/UID LABEL
//         forget RECEIPT-ID
//
// Each step that fails prints "step N: REASON" on standard error; the exit
// status is 0 only when every step succeeded. `--root` names a simulated Mac
// and is refused on a Mac.
namespace tarnwick::gate {

inline constexpr std::string_view kPrivilegedProgramName = "tarnwick-privileged-step";

// The one administrator script: it runs item 1 of its argument vector (the
// privileged program) with items 3… as its arguments, each quoted by the
// script itself, after the prompt that item 2 holds. Item 1 is an absolute
// path, so the script interpreter never reads an argument as an option.
extern const std::string_view kAdministratorScript;

// Where the privileged program is: beside the running program (the command
// line and the window are installed with it); for a simulated Mac, else the
// one this build made.
std::string privilegedProgramPath(const Host& host);

// The program's own work, as root.
class PrivilegedSteps {
  public:
    static int run(const std::vector<std::string>& arguments, std::ostream& err);
};

}  // namespace tarnwick::gate
