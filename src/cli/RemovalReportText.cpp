#include "cli/RemovalReportText.h"

#include <ostream>

#include "cli/TerminalText.h"
#include "cli/Wording.h"
#include "core/system/PathUtilities.h"
#include "core/text/ByteCount.h"

namespace tarnwick::cli {

void printReport(const Host& host, const RemovalReport& report, bool dryRun, std::ostream& out) {
    out << '\n' << (dryRun ? "What would be done" : "Report") << '\n';
    for (const auto& line : report.actions)
        out << "  " << (line.succeeded ? "ok    " : "FAILED") << "  " << oneLine(line.action)
            << "  " << oneLine(host.displayPath(line.path)) << "\n          "
            << oneLine(line.detail) << '\n';
    if (dryRun) {
        out << "Dry run: nothing was changed.\n";
        return;
    }
    out << "Verified gone: "
        << counted(static_cast<std::size_t>(report.verifiedAbsentCount), "item") << '\n';
    for (const auto& path : report.lingeringPaths)
        out << "Still present: " << oneLine(host.displayPath(path)) << '\n';
    for (const auto& process : report.lingeringProcesses)
        out << "Still running: PID " << process.pid << "  "
            << oneLine(host.displayPath(process.path)) << '\n';
    // Nothing is reclaimed until the Trash is emptied.
    out << "Moved to the Trash: "
        << (report.bytesReclaimed > 0 ? text::formatBytes(report.bytesReclaimed)
                                      : std::string("nothing"))
        << '\n';
    out << (report.allSucceeded() ? "Everything succeeded.\n"
                                  : "Not everything succeeded; see the lines above.\n");
}

}  // namespace tarnwick::cli
