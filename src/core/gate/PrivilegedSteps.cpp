#include "core/gate/PrivilegedSteps.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <ostream>
#include <variant>

#include "core/gate/Policy.h"
#include "core/system/CommandRunner.h"
#include "core/system/PathSafety.h"
#include "core/text/TextUtilities.h"
#include "platform/HomeDirectory.h"
#include "platform/RunningProgram.h"
#include "platform/Trash.h"

namespace tarnwick::gate {

const std::string_view kAdministratorScript =
    "on run argv\n"
    "    set promptMsg to item 2 of argv\n"
    "    set cmd to quoted form of (item 1 of argv)\n"
    "    repeat with i from 3 to count of argv\n"
    "        set cmd to cmd & \" \" & quoted form of (item i of argv)\n"
    "    end repeat\n"
    "    do shell script cmd with prompt promptMsg with administrator privileges\n"
    "end run";

namespace {

constexpr double kToolTimeoutSeconds = 10;

template <typename Number>
std::optional<Number> parsed(const std::string& text, int base = 10) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A reason on one line: a line break in a name must not forge another step's line.
std::string oneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
    return line;
}

}  // namespace

std::string privilegedProgramPath(const Host& host) {
    const std::string self = platform::runningProgramPath();
    const std::string sibling =
        text::deletingLastPathComponent(self) + "/" + std::string(kPrivilegedProgramName);
    struct stat status {};
    if (!self.empty() && ::stat(sibling.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return sibling;
#ifdef TARNWICK_PRIVILEGED_PROGRAM_PATH
    // Only a simulated Mac may use the copy in the build folder.
    if (host.isSimulated()) return TARNWICK_PRIVILEGED_PROGRAM_PATH;
#else
    (void)host;
#endif
    return sibling;
}

int PrivilegedSteps::run(const std::vector<std::string>& arguments, std::ostream& err) {
    std::size_t i = 0;
    std::string root;
    std::optional<uid_t> user;
    while (i + 1 < arguments.size() && arguments[i].starts_with("--")) {
        if (arguments[i] == "--root") {
            root = arguments[i + 1];
        } else if (arguments[i] == "--user") {
            user = parsed<uid_t>(arguments[i + 1]);
        } else {
            break;
        }
        i += 2;
    }
    if (!user) {
        err << "usage: " << kPrivilegedProgramName << " [--root MAC] --user UID STEP...\n";
        return 2;
    }
    if (!root.empty() && platform::runningOnMac()) {
        err << "a simulated Mac is refused on a Mac\n";
        return 2;
    }
    Host host;
    if (root.empty()) {
        host = realHost();
        const auto home = platform::homeDirectoryOfUserID(*user);
        if (!home) {
            err << "no home folder for user " << *user << '\n';
            return 2;
        }
        host.home = *home;
    } else {
        auto opened = openSimulatedHost(root);
        if (auto* error = std::get_if<HostOpenError>(&opened)) {
            err << error->message << '\n';
            return 2;
        }
        host = std::get<Host>(std::move(opened));
    }
    const platform::EffectPermit permit;
    bool allDone = true;
    int number = 0;
    auto fail = [&](const std::string& reason) {
        err << "step " << number << ": " << oneLine(reason) << '\n';
        allDone = false;
    };
    while (i < arguments.size()) {
        ++number;
        const std::string& step = arguments[i];
        auto word = [&](std::size_t n) -> const std::string& { return arguments[i + n]; };
        auto has = [&](std::size_t count) { return i + count < arguments.size(); };
        if (step == "move" && has(2)) {
            const auto validation = PathSafety::validateForDeletion(host, word(1), true);
            if (!validation.isSafe) {
                fail(validation.reason);
            } else {
                auto moved = platform::moveItemToTrash(permit, host, word(1),
                                                       {.user = *user, .exactName = word(2)});
                if (auto* error = std::get_if<platform::PlatformError>(&moved))
                    fail(error->description);
            }
            i += 3;
        } else if (step == "put-back" && has(5)) {
            const auto owner = parsed<uid_t>(word(4));
            const auto mode = parsed<unsigned>(word(5), 8);
            std::string refusal = putBackDestinationRefusal(host, word(2));
            if (refusal.empty()) refusal = reportPathRefusal(word(1));
            if (refusal.empty()) refusal = privilegedPlaceRefusal(host, word(2), owner);
            if (refusal.empty() && (!owner || !mode || (word(3) != "folder" && word(3) != "item")))
                refusal = "malformed put-back step";
            if (!refusal.empty()) {
                fail(refusal);
            } else if (auto error = platform::moveItemOutOfTrash(permit, host, word(1), word(2),
                                                                 {.user = *user,
                                                                  .verify = true,
                                                                  .isFolder = word(3) == "folder",
                                                                  .owner = *owner,
                                                                  .mode = *mode})) {
                fail(error->description);
            }
            i += 6;
        } else if (step == "bootout" && has(2)) {
            const std::string& domain = word(1);
            std::string refusal = identifierRefusal(word(2));
            if (refusal.empty() && domain != "system" &&
                !(domain.starts_with("gui/") && isDigits(std::string_view(domain).substr(4))))
                refusal = "Refusing launchd domain " + domain;
            if (!refusal.empty())
                fail(refusal);
            else  // a job that is not loaded is what the step wants
                CommandRunner::runEffect(permit, host.path("/bin/launchctl"),
                                         {"bootout", domain + "/" + word(2)}, kToolTimeoutSeconds);
            i += 3;
        } else if (step == "forget" && has(1)) {
            std::string refusal = identifierRefusal(word(1));
            if (refusal.empty() && !PathSafety::isSafePkgReceiptID(word(1)))
                refusal = "Unsafe or protected package receipt ID";
            if (!refusal.empty())
                fail(refusal);
            else  // the receipt database afterwards decides
                CommandRunner::runEffect(permit, host.path("/usr/sbin/pkgutil"),
                                         {"--forget", word(1)}, kToolTimeoutSeconds);
            i += 2;
        } else {
            fail("unknown or incomplete step: " + step);
            return 2;
        }
    }
    return allDone ? 0 : 1;
}

}  // namespace tarnwick::gate
