#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/DisplayPaths.h"
#include "cli/PathArguments.h"
#include "cli/RecordJson.h"
#include "cli/TerminalText.h"
#include "cli/TextTable.h"
#include "core/inspector/AppInspector.h"
#include "core/records/RawValue.h"
#include "core/text/ByteCount.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::cli {

namespace {

std::string joined(const std::vector<std::string>& values) {
    std::string text;
    for (const auto& value : values) {
        if (!text.empty()) text += ", ";
        text += value;
    }
    return text;
}

// A tool's message may run to thousands of lines (one per changed file); the
// record keeps it whole, the report shows its start.
constexpr std::size_t kShownNoteLines = 20;

// A value of several lines (a tool's message) continues under its first line.
void printField(std::ostream& out, std::string_view label, const std::string& value) {
    std::string indented;
    for (char c : value) {
        indented += c;
        if (c == '\n') indented.append(2 + 12, ' ');
    }
    out << "  " << paddedToWidth(label, 12) << indented << '\n';
}

// The verdict once: the notes of a valid signature say "valid" themselves.
std::string signatureText(const Host& host, const AppInspection& inspection) {
    if (!inspection.signatureValid)
        return "not valid: " +
               withDisplayPaths(host, firstLines(inspection.signatureNote, kShownNoteLines));
    if (inspection.signatureNote == "Valid strict signature") return "valid (strict check)";
    if (inspection.signatureNote == "Valid iOS/iPadOS signature")
        return "valid (checked as an iPhone/iPad app)";
    return "valid: " + inspection.signatureNote;
}

// The file-style formatter says "Zero KB" for nothing at all.
std::string sizeText(std::int64_t bytes) {
    if (bytes <= 0) return "0 bytes";
    return text::formatBytes(bytes);
}

void printSummary(const Host& host, const AppInspection& inspection, std::ostream& out) {
    out << inspection.appName << '\n';
    printField(out, "Bundle ID", inspection.bundleID);
    printField(out, "Version", inspection.version);
    printField(out, "Path", host.displayPath(inspection.appPath));
    if (inspection.isWrappediOSApp) printField(out, "Kind", "iPhone/iPad app wrapped for the Mac");
    printField(out, "Signature", signatureText(host, inspection));
    printField(out, "Team", inspection.teamID.value_or("none"));
    // The bundle alone; `plan` and the window's header add what the app left behind.
    printField(out, "Size", sizeText(inspection.appSizeBytes) + " (the app bundle alone)");
    if (!inspection.exactAppGroups.empty())
        printField(out, "App groups", joined(inspection.exactAppGroups));
}

void printComponents(const AppInspection& inspection, std::ostream& out) {
    constexpr std::size_t kindWidth = 18;
    const std::string indent(2 + kindWidth, ' ');
    out << "\nComponents (" << inspection.components.size() << ")\n";
    for (const auto& component : inspection.components) {
        // The host's relative path is "."; a person knows it by its bundle's name.
        const std::string where = component.kind == ComponentKind::hostApp
                                      ? text::lastPathComponent(inspection.appPath)
                                      : component.relativePath;
        out << "  " << paddedToWidth(rawValue(component.kind), kindWidth) << where << '\n';
        std::vector<std::string> identity{component.bundleID ? *component.bundleID
                                                             : "no bundle identifier"};
        if (component.version) identity.push_back("version " + *component.version);
        if (component.teamID) identity.push_back("team " + *component.teamID);
        out << indent << joined(identity) << '\n';
        if (component.extensionPoint)
            out << indent << "extension point " << *component.extensionPoint << '\n';
        if (!component.appGroups.empty())
            out << indent << "app groups " << joined(component.appGroups) << '\n';
        if (component.hasNetworkExtensionEntitlement)
            out << indent << "network extension entitlement\n";
    }
}

void printBlockers(const Host& host, const AppInspection& inspection, std::ostream& out) {
    if (inspection.blockers.empty()) {
        out << "\nBlockers: none\n";
        return;
    }
    out << "\nBlockers (" << inspection.blockers.size() << ")\n";
    for (const auto& blocker : inspection.blockers) {
        out << "  ! " << blocker.title << '\n'
            << "    " << withDisplayPaths(host, blocker.detail) << '\n';
        if (blocker.path) out << "    " << host.displayPath(*blocker.path) << '\n';
    }
}

void printUninstallers(const Host& host, const AppInspection& inspection, std::ostream& out) {
    if (inspection.builtInUninstallers.empty()) {
        out << "\nBuilt-in uninstallers: none\n";
        return;
    }
    out << "\nBuilt-in uninstallers (" << inspection.builtInUninstallers.size() << ")\n";
    for (const auto& path : inspection.builtInUninstallers)
        out << "  " << host.displayPath(path) << '\n';
}

int runInspect(CommandContext& context, const std::vector<std::string>& arguments) {
    const auto parsed = parseArguments(inspectCommand, arguments, {"--json"});
    requirePositionals(inspectCommand, parsed, 1, "the PATH of an .app bundle");
    if (parsed.positionals.front().empty())
        throw UsageError("inspect: PATH is empty; pass the path of an .app bundle");

    const std::string path = resolvePathArgument(context, parsed.positionals.front());
    const Host& host = context.host();
    const AppInspection inspection = AppInspector::inspect(host, path);
    if (parsed.has("--json")) {
        context.out << dumpJson(Json(inspection));
    } else {
        std::ostringstream report;
        printSummary(host, inspection, report);
        printComponents(inspection, report);
        printBlockers(host, inspection, report);
        printUninstallers(host, inspection, report);
        context.out << terminalSafe(report.str(), true);
    }
    return kExitSuccess;
}

}  // namespace

const Command inspectCommand{
    "inspect",
    "PATH [--json]",
    "Inspect one application bundle",
    "Shows the bundle's identity, version, code signature, team and size, every\n"
    "embedded bundle (helpers, extensions, XPC services, system and kernel\n"
    "extensions) and the blockers that forbid or complicate removing it.\n"
    "\n"
    "PATH is the .app bundle. With --root, a PATH starting with \"/\" that does not\n"
    "already lie below the root is a path on the simulated Mac (/Applications/Foo.app\n"
    "means ROOT/Applications/Foo.app); a path below the root is used as it is. A\n"
    "relative PATH is relative to the current folder; \"~/...\" is in the managed\n"
    "Mac's home folder. A PATH whose \"..\" leads out of the simulated Mac is refused.\n"
    "\n"
    "Options:\n"
    "  --json   Print one object whose keys are the inspection's field names:\n"
    "           appPath, appName, bundleID, version, teamID, signatureValid,\n"
    "           signatureNote, builtInUninstallers, components, allBundleIDs,\n"
    "           exactAppGroups, blockers, appSizeBytes, isWrappediOSApp. Kinds are\n"
    "           their raw values (\"App Extension\"), absent values null, paths the\n"
    "           real on-disk paths.\n"
    "\n"
    "Exit status 1 when the bundle cannot be inspected (not an .app, missing, or no\n"
    "readable bundle identifier); the reason and its cause are printed on standard\n"
    "error.\n",
    runInspect,
};

}  // namespace tarnwick::cli
