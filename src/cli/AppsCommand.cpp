#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/RecordJson.h"
#include "cli/TerminalText.h"
#include "cli/TextTable.h"
#include "core/inspector/AppInspector.h"

namespace tarnwick::cli {

namespace {

void printAppTable(const Host& host, const std::vector<InstalledApp>& apps,
                   std::optional<std::size_t> columns, std::ostream& out) {
    if (apps.empty()) {
        out << "No applications found in /Applications or ~/Applications.\n";
        return;
    }
    TextTable table({"NAME", "VERSION", "BUNDLE IDENTIFIER", "PATH"});
    table.shrink(0, TextTable::Shrink::atEnd)
        .shrink(2, TextTable::Shrink::atEnd)
        .shrink(3, TextTable::Shrink::asPath);
    for (const auto& app : apps)
        table.addRow({app.name, app.version.empty() ? "-" : app.version, app.bundleID,
                      host.displayPath(app.path)});
    table.print(out, columns);
    out << "\n" << apps.size() << (apps.size() == 1 ? " application\n" : " applications\n");
}

int runApps(CommandContext& context, const std::vector<std::string>& arguments) {
    const auto parsed = parseArguments(appsCommand, arguments, {"--json"});
    requirePositionals(appsCommand, parsed, 0, "");
    const Host& host = context.host();
    const auto listing = AppInspector::listInstalledAppsWithCoverage(host);
    const auto& apps = listing.apps;
    // An empty or short list must not hide what could not be looked into.
    for (const CoverageWarning& folder : listing.unreadableFolders)
        context.err << "tarnwick-cli: apps: cannot read " << oneLine(host.displayPath(folder.path))
                    << ": " << oneLine(folder.reason) << "\n";
    for (const CoverageWarning& bundle : listing.unreadableBundles)
        context.err << "tarnwick-cli: apps: cannot read " << oneLine(host.displayPath(bundle.path))
                    << " (" << oneLine(bundle.reason) << "); not listed\n";
    if (parsed.has("--json"))
        context.out << dumpJson(Json(apps));
    else {
        std::ostringstream text;
        printAppTable(host, apps, context.columnsOf(context.out), text);
        context.write(context.out, text.str());
    }
    return kExitSuccess;
}

}  // namespace

const Command appsCommand{
    "apps",
    "[--json]",
    "List the installed non-Apple applications",
    "Lists the applications in /Applications and ~/Applications (and one folder level\n"
    "below them), sorted by name; Apple's own applications are left out.\n"
    "\n"
    "Folders that cannot be read are named on standard error; the list holds\n"
    "what the readable ones contain.\n"
    "\n"
    "Options:\n"
    "  --json   Print an array of objects with the keys path, name, bundleID,\n"
    "           version, sizeBytes (always 0: sizes are measured by inspect) and\n"
    "           isWrappediOSApp. Paths are the real on-disk paths.\n",
    runApps,
};

}  // namespace tarnwick::cli
