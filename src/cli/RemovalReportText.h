#pragma once

#include <iosfwd>

#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

namespace tarnwick::cli {

// The report of a removal as the commands that remove print it: one line per
// action and its outcome, what still lingers, the space reclaimed.
void printReport(const Host& host, const RemovalReport& report, bool dryRun, std::ostream& out);

}  // namespace tarnwick::cli
