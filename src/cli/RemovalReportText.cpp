#include "cli/RemovalReportText.h"

#include <ostream>

#include "cli/TerminalText.h"
#include "core/system/PathUtilities.h"

namespace tarnwick::cli {

void printReport(const Host& host, const RemovalReport& report, bool dryRun, std::ostream& out) {
    out << '\n' << (dryRun ? "Dry run (nothing was changed)" : "Report") << '\n';
    for (const auto& line : report.actions)
        out << "  " << (line.succeeded ? "ok    " : "FAILED") << "  " << oneLine(line.action)
            << "  " << oneLine(host.displayPath(line.path)) << "\n          "
            << oneLine(line.detail) << '\n';
    if (!dryRun) out << "Verified gone: " << report.verifiedAbsentCount << '\n';
    for (const auto& path : report.lingeringPaths)
        out << "Still present: " << oneLine(host.displayPath(path)) << '\n';
    for (const auto& process : report.lingeringProcesses)
        out << "Still running: PID " << process.pid << "  "
            << oneLine(host.displayPath(process.path)) << '\n';
    if (!dryRun)
        out << "Reclaimed: " << PathUtilities::formatBytes(report.bytesReclaimed) << '\n';
    out << (report.allSucceeded() ? "Everything succeeded.\n"
                                  : "Not everything succeeded; see the lines above.\n");
}

}  // namespace tarnwick::cli
