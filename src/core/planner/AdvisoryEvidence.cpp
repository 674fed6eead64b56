#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>

#include "core/inspector/AppInspector.h"
#include "core/planner/PlannerInternal.h"
#include "core/system/BoundedParallel.h"
#include "core/system/CommandRunner.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::ArtifactScanner {

namespace {

constexpr std::size_t kMaxPathMatchedLines = 20;
constexpr std::size_t kRunCount = 8;

// Whole lines of a tool's output, trimmed of spaces and tabs (and the carriage
// return of a CRLF line end), empty ones dropped.
std::vector<std::string> outputLines(std::string_view output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = std::min(output.find('\n', start), output.size());
        std::string_view line = output.substr(start, end - start);
        const auto first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos) {
            line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
            lines.emplace_back(line);
        }
        start = end + 1;
    }
    return lines;
}

// `sfltool dumpbtm` prints a bundle's place as a percent-encoded file URL
// ("URL: file:///Applications/My%20App.app/"); the line is matched with it
// decoded, so the path as the Mac spells it is found. Other lines stay as they are.
std::string matchableLine(const std::string& line) {
    if (!line.starts_with("URL:")) return line;
    std::string decoded;
    decoded.reserve(line.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '%' && i + 2 < line.size() && hex(line[i + 1]) >= 0 &&
            hex(line[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(hex(line[i + 1]) * 16 + hex(line[i + 2])));
            i += 2;
        } else {
            decoded.push_back(line[i]);
        }
    }
    return decoded;
}

struct Needles {
    std::vector<std::string> identifiers;  // lower-cased
    std::string name;                      // lower-cased
    bool nameUsable = false;
    std::string path;  // the bundle's path as the Mac's tools print it

    bool hasIdentifier(const std::string& lowerLine) const {
        return std::any_of(identifiers.begin(), identifiers.end(), [&](const std::string& id) {
            // An empty identifier would be found in every line.
            return !id.empty() && lowerLine.find(id) != std::string::npos;
        });
    }
    bool lineMatches(const std::string& line) const {
        const std::string lower = text::lowercased(line);
        return hasIdentifier(lower) || (nameUsable && lower.find(name) != std::string::npos);
    }
};

std::string infoPlistPath(const Host& host, const std::string& appPath) {
    if (auto layout = AppInspector::resolveBundleLayout(host, appPath))
        return layout->infoPlistPath;
    return text::joinPath(appPath, "Contents/Info.plist");
}

// The tools of the Mac see the Mac's own paths.
std::string asMacPath(const Host& host, const std::string& onDiskPath) {
    return host.macPath(onDiskPath).value_or(onDiskPath);
}

}  // namespace

std::vector<AdvisoryRun> advisoryRuns(const Host& host, const AppInspection& inspection,
                                      bool runsAsRoot) {
    const std::string appPath = asMacPath(host, inspection.appPath);
    const std::string plistPath = asMacPath(host, infoPlistPath(host, inspection.appPath));
    std::vector<AdvisoryRun> runs{
        {"/usr/sbin/pkgutil", {"--file-info", appPath}, 4},
        {"/usr/sbin/pkgutil", {"--file-info", plistPath}, 4},
        {"/usr/sbin/pkgutil", {"--pkgs"}, 4},
        {"/usr/bin/systemextensionsctl", {"list"}, 4},
        {"/usr/bin/pluginkit", {"-m", "-A", "-D", "-v"}, 5},
        {"/usr/bin/sfltool", {"dumpbtm"}, 5},
        {"/usr/bin/profiles", {"list", "-type", "configuration"}, 4},
        // Packages installed "for me only" keep their receipts on the home's volume.
        {"/usr/sbin/pkgutil", {"--volume", asMacPath(host, host.home), "--pkgs"}, 4},
    };
    // Background items are readable only by the administrator; as anyone else the
    // tool is not started at all.
    if (!runsAsRoot) runs[5].macTool.clear();
    // The tool prints the path it was asked about as it is: a line break in it
    // would let the path's own text pass for the tool's lines.
    for (std::size_t i : {0u, 1u})
        if (runs[i].arguments[1].find_first_of("\n\r") != std::string::npos)
            runs[i].macTool.clear();
    return runs;
}

AdvisoryEvidence evidenceFromOutputs(std::span<const std::string> outputs,
                                     const AdvisorySought& sought) {
    // A run not made reads as no output.
    std::array<std::string_view, kRunCount> output{};
    for (std::size_t i = 0; i < std::min(outputs.size(), kRunCount); ++i) output[i] = outputs[i];
    Needles needles;
    for (const std::string& id : sought.bundleIDs)
        needles.identifiers.push_back(text::lowercased(id));
    needles.name = text::lowercased(sought.appName);
    needles.nameUsable = text::graphemeCount(needles.name) >= 4;
    needles.path = sought.appPath;

    AdvisoryEvidence evidence;
    std::set<std::string> receipts;
    for (std::size_t i : {0u, 1u}) {
        for (const std::string& line : outputLines(output[i])) {
            if (!line.starts_with("pkgid: ")) continue;
            std::string id = text::trimmedWhitespace(line.substr(7));
            if (!id.empty()) receipts.insert(std::move(id));
        }
    }
    std::set<std::string> homeReceipts;
    for (std::size_t i : {2u, 7u})
        for (const std::string& line : outputLines(output[i]))
            if (!text::lowercased(line).starts_with("com.apple.") && needles.lineMatches(line))
                (i == 7 ? homeReceipts : receipts).insert(line);
    for (const std::string& receipt : homeReceipts)
        if (!receipts.contains(receipt)) evidence.homePkgReceipts.push_back(receipt);
    receipts.merge(homeReceipts);
    evidence.pkgReceipts.assign(receipts.begin(), receipts.end());

    auto identifierLines = [&](std::string_view toolOutput) {
        std::vector<std::string> taken;
        for (std::string& line : outputLines(toolOutput))
            if (needles.hasIdentifier(text::lowercased(line))) taken.push_back(std::move(line));
        return taken;
    };
    auto pathOrIdentifierLines = [&](std::string_view toolOutput) {
        std::vector<std::string> taken;
        for (std::string& line : outputLines(toolOutput)) {
            if (taken.size() == kMaxPathMatchedLines) break;
            const std::string matchable = matchableLine(line);
            if ((!needles.path.empty() && matchable.find(needles.path) != std::string::npos) ||
                needles.hasIdentifier(text::lowercased(matchable)))
                taken.push_back(std::move(line));
        }
        return taken;
    };
    evidence.systemExtensionsMatches = identifierLines(output[3]);
    evidence.pluginKitMatches = pathOrIdentifierLines(output[4]);
    evidence.btmMatches = pathOrIdentifierLines(output[5]);
    evidence.mdmProfileMatches = identifierLines(output[6]);
    return evidence;
}

AdvisoryEvidence collectAdvisoryEvidence(const Host& host, const AppInspection& inspection,
                                         std::size_t concurrency) {
    const std::vector<AdvisoryRun> runs = advisoryRuns(host, inspection, ::geteuid() == 0);

    // The runs only read, so they run side by side; each output lands in its own slot.
    std::array<std::string, kRunCount> outputs;
    forEachBounded(runs.size(), concurrency, [&](std::size_t i) {
        if (runs[i].macTool.empty()) return;
        CommandResult result = CommandRunner::run(host.path(runs[i].macTool), runs[i].arguments,
                                                  runs[i].timeoutSeconds);
        // An answer cut short keeps its whole lines only: the last may be a part of one.
        if (!result.isWholeAnswer()) {
            const auto lastBreak = result.stdout.rfind('\n');
            result.stdout.resize(lastBreak == std::string::npos ? 0 : lastBreak + 1);
        }
        outputs[i] = std::move(result.stdout);
    });

    return evidenceFromOutputs(outputs, {inspection.allBundleIDs, inspection.appName,
                                         asMacPath(host, inspection.appPath)});
}

AdvisoryEvidence collectAdvisoryEvidence(const Host& host, const AppInspection& inspection) {
    return collectAdvisoryEvidence(host, inspection, kRunCount);
}

}  // namespace tarnwick::ArtifactScanner
