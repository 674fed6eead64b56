#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/TarnwickError.h"
#include "platform/Host.h"

namespace tarnwick::cli {

// A failure as every command reports it on standard error:
//   tarnwick-cli: {description}        what failed, the record's own text
//   tarnwick-cli: cause: {cause}       the underlying error, when known
//   tarnwick-cli: hint: {hint}         what to try, one line each
struct Failure {
    std::string description;
    std::optional<std::string> cause;
    std::vector<std::string> hints;
};

// An inspection error: its description and the description of its underlying error.
Failure failureOf(const TarnwickError& error);

// Paths appear as the rest of the output shows them (Mac paths on a simulated
// Mac, when `host` is known); control characters are shown escaped.
void printFailure(std::ostream& err, const Host* host, const Failure& failure);

// `text` as one word for a POSIX shell, in single quotes where it needs any.
std::string quotedForShell(std::string_view text);

}  // namespace tarnwick::cli
