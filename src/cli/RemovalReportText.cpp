#include "cli/RemovalReportText.h"

#include <ostream>

#include "core/text/ByteCount.h"

namespace tarnwick::cli {

void printReport(const Host& host, const RemovalReport& report, bool dryRun, std::ostream& out) {
    out << '\n' << (dryRun ? "Dry run (nothing was changed)" : "Report") << '\n';
    for (const auto& line : report.actions)
        out << "  " << (line.succeeded ? "ok    " : "FAILED") << "  " << line.action << "  "
            << host.displayPath(line.path) << "\n          " << line.detail << '\n';
    if (!dryRun) out << "Verified gone: " << report.verifiedAbsentCount << '\n';
    for (const auto& path : report.lingeringPaths)
        out << "Still present: " << host.displayPath(path) << '\n';
    for (const auto& process : report.lingeringProcesses)
        out << "Still running: PID " << process.pid << "  " << host.displayPath(process.path)
            << '\n';
    if (!dryRun) out << "Reclaimed: " << text::formatBytes(report.bytesReclaimed) << '\n';
    out << (report.allSucceeded() ? "Everything succeeded.\n"
                                  : "Not everything succeeded; see the lines above.\n");
}

}  // namespace tarnwick::cli
