#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/RecordJson.h"
#include "cli/TerminalText.h"
#include "cli/TextTable.h"
#include "core/inspector/AppInspector.h"
#include "core/inspector/AppListOrder.h"
#include "core/text/ByteCount.h"
#include "platform/Formatters.h"

namespace tarnwick::cli {

namespace {

// Columns for what was measured: the bundle's size, when it was last opened.
void printAppTable(const Host& host, const std::vector<InstalledApp>& apps, bool sizes, bool used,
                   std::optional<std::size_t> columns, std::ostream& out) {
    if (apps.empty()) {
        out << "No applications found in /Applications or ~/Applications.\n";
        return;
    }
    std::vector<std::string> headings{"NAME", "VERSION"};
    if (sizes) headings.push_back("APP SIZE");
    if (used) headings.push_back("LAST OPENED");
    for (const char* heading : {"BUNDLE IDENTIFIER", "PATH"}) headings.push_back(heading);
    TextTable table(headings);
    const std::size_t extra = (sizes ? 1 : 0) + (used ? 1 : 0);
    table.shrink(0, TextTable::Shrink::atEnd)
        .shrink(2 + extra, TextTable::Shrink::atEnd)
        .shrink(3 + extra, TextTable::Shrink::asPath);
    for (const auto& app : apps) {
        std::vector<std::string> row{app.name, app.version.empty() ? "-" : app.version};
        if (sizes) row.push_back(app.sizeBytes ? text::formatBytes(*app.sizeBytes) : "\u2014");
        if (used)
            row.push_back(app.lastUsedTime
                              ? platform::formatLocalTime(
                                    std::chrono::system_clock::from_time_t(*app.lastUsedTime),
                                    "yyyy-MM-dd HH:mm")
                              : "\u2014");
        row.push_back(app.bundleID);
        row.push_back(host.displayPath(app.path));
        table.addRow(std::move(row));
    }
    table.print(out, columns);
    out << "\n" << apps.size() << (apps.size() == 1 ? " application\n" : " applications\n");
}

int runApps(CommandContext& context, const std::vector<std::string>& arguments) {
    // "--sort ORDER" and "--sort=ORDER" are one option with its value.
    std::optional<AppInspector::AppOrder> order;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string value;
        if (arguments[i] == "--sort") {
            if (i + 1 == arguments.size())
                throw UsageError("apps: --sort needs an order: name, size or used");
            value = arguments[++i];
        } else if (arguments[i].starts_with("--sort=")) {
            value = arguments[i].substr(7);
        } else {
            rest.push_back(arguments[i]);
            continue;
        }
        order = AppInspector::appOrderNamed(value);
        if (!order)
            throw UsageError("apps: unknown order '" + value +
                             "' for --sort; use name, size or used");
    }
    const auto parsed = parseArguments(appsCommand, rest, {"--json", "--sizes"});
    requirePositionals(appsCommand, parsed, 0, "");
    const Host& host = context.host();
    auto listing = AppInspector::listInstalledAppsWithCoverage(host);
    auto& apps = listing.apps;
    const bool sizes = parsed.has("--sizes") || order == AppInspector::AppOrder::size;
    const bool used = order == AppInspector::AppOrder::lastUsed;
    // Last use first: measuring walks the bundle, which is an access of its folder.
    if (used) AppInspector::readLastUsedTimes(apps);
    if (sizes) AppInspector::measureAppSizes(apps);
    if (order) apps = AppInspector::sortedApps(std::move(apps), *order);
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
        printAppTable(host, apps, sizes, used, context.columnsOf(context.out), text);
        context.write(context.out, text.str());
    }
    return kExitSuccess;
}

}  // namespace

const Command appsCommand{
    "apps",
    "[--sort name|size|used] [--sizes] [--json]",
    "List the installed non-Apple applications",
    "Lists the applications in /Applications and ~/Applications (and one folder level\n"
    "below them), sorted by name; Apple's own applications are left out.\n"
    "\n"
    "Folders that cannot be read are named on standard error; the list holds\n"
    "what the readable ones contain.\n"
    "\n"
    "Options:\n"
    "  --sort name   By name (the default).\n"
    "  --sort size   Largest application bundle first (measures every bundle).\n"
    "  --sort used   Most recently opened first; never-opened or unknown last.\n"
    "  --sizes       Measure each bundle and show its size (APP SIZE: the bundle\n"
    "                alone, as inspect's Size; plan adds what the app left behind).\n"
    "  --json        Print an array of objects with the keys path, name, bundleID,\n"
    "                version, sizeBytes (bytes of the bundle; null unless measured),\n"
    "                isWrappediOSApp and lastUsedTime (seconds since 1970; null\n"
    "                unless --sort used, or unknown). Paths are the real on-disk paths.\n",
    runApps,
};

}  // namespace tarnwick::cli
