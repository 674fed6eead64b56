// Runs each macOS tool Tarnwick uses, the way Tarnwick runs it, and feeds the
// answer to Tarnwick's own parser, on a real Mac (the macOS CI workflow). It
// checks what the parsers and the removal steps rely on: exit codes, streams,
// line layouts. Every check prints one line; the exit status is the number of
// failed checks (at most 100).
//
//   tarnwick-mac-probe APP.app   (an ad-hoc-signed application, registered)
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/inspector/AppInspector.h"
#include "core/inspector/AppInspectorInternal.h"
#include "core/orphans/KeychainTraces.h"
#include "core/orphans/LaunchServicesTraces.h"
#include "core/planner/ArtifactScanner.h"
#include "core/planner/PlannerInternal.h"
#include "core/system/CommandRunner.h"
#include "platform/Host.h"

using namespace tarnwick;

namespace {

int failures = 0;

void check(bool passed, const std::string& what, const std::string& detail = {}) {
    std::printf("%s  %s%s%s\n", passed ? "ok  " : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    if (!passed) ++failures;
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick-mac-probe APP.app\n");
        return 2;
    }
    const Host host = realHost();
    const std::string app = argv[1];
    const std::string uid = std::to_string(::getuid());

    // codesign: three runs and their parsers, through inspection.
    try {
        const AppInspection inspection = AppInspector::inspect(host, app);
        check(inspection.signatureValid, "codesign --verify --strict of an ad-hoc-signed app",
              inspection.signatureNote);
        check(!inspection.teamID, "codesign -dv: an ad-hoc signature has no team");
        const CommandResult display =
            CommandRunner::run("/usr/bin/codesign", {"-dv", "--verbose=4", app}, 5);
        check(display.exitCode == 0 && display.stdout.empty() &&
                  display.stderr.find("Identifier=") != std::string::npos,
              "codesign -dv prints on standard error only", firstLine(display.stderr));
        const CommandResult apple = CommandRunner::run(
            "/usr/bin/codesign", {"-dv", "--verbose=4", "/System/Applications/Calculator.app"}, 5);
        check(!AppInspector::teamIdentifierFrom(apple.combinedOutput()),
              "codesign -dv: Apple's own apps have no team (TeamIdentifier=not set)");
        const CommandResult entitlements = CommandRunner::run(
            "/usr/bin/codesign",
            {"-d", "--entitlements", "-", "--xml", "/System/Applications/Calculator.app"}, 5);
        const auto summary = AppInspector::parseEntitlementsXML(entitlements.stdoutData);
        check(
            entitlements.isWholeAnswer() && entitlements.stdout.find("<plist") != std::string::npos,
            "codesign --entitlements - --xml prints a property list",
            firstLine(entitlements.stderr));
        (void)summary;

        // The advisory tools, parsed as a plan parses them.
        std::vector<std::string> outputs;
        for (const auto& run : ArtifactScanner::advisoryRuns(host, inspection, ::geteuid() == 0)) {
            if (run.macTool.empty()) {
                outputs.emplace_back();
                continue;
            }
            const CommandResult result =
                CommandRunner::run(run.macTool, run.arguments, run.timeoutSeconds);
            check(result.exitCode != -1 && result.isWholeAnswer(),
                  run.macTool + " " + (run.arguments.empty() ? "" : run.arguments.front()) +
                      " answers within " + std::to_string(static_cast<int>(run.timeoutSeconds)) +
                      " s",
                  "exit " + std::to_string(result.exitCode));
            outputs.push_back(result.stdout);
        }
        const AdvisoryEvidence evidence = ArtifactScanner::evidenceFromOutputs(
            outputs, {inspection.allBundleIDs, inspection.appName, app});
        std::printf("      evidence: %zu receipts, %zu plug-ins, %zu background items\n",
                    evidence.pkgReceipts.size(), evidence.pluginKitMatches.size(),
                    evidence.btmMatches.size());
    } catch (const std::exception& error) {
        check(false, "inspection of " + app, error.what());
    }

    // pkgutil: the texts removal relies on.
    const CommandResult noReceipt =
        CommandRunner::run("/usr/sbin/pkgutil", {"--pkg-info", "org.tarnwick.probe.none"}, 4);
    check(noReceipt.exitCode == 1 && noReceipt.stderr.starts_with("No receipt for"),
          "pkgutil --pkg-info of an unknown receipt: \"No receipt for\", exit 1",
          firstLine(noReceipt.stderr));
    const CommandResult pkgs = CommandRunner::run("/usr/sbin/pkgutil", {"--pkgs"}, 4);
    check(pkgs.exitCode == 0 && pkgs.stdout.find("com.apple.") != std::string::npos,
          "pkgutil --pkgs lists one identifier a line");

    // launchctl: a job that is not loaded answers print with 113 (3 on older systems).
    const CommandResult print = CommandRunner::run(
        "/bin/launchctl", {"print", "gui/" + uid + "/org.tarnwick.probe.none"}, 4);
    check(print.exitCode == 113 || print.exitCode == 3,
          "launchctl print of a job not loaded exits 113",
          "exit " + std::to_string(print.exitCode));

    // lsregister: every record's path line parses.
    const CommandResult dump = CommandRunner::run(
        "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
        "Support/lsregister",
        {"-dump"}, 120);
    std::size_t pathLines = 0, parsed = 0;
    bool appSeen = false;
    for (std::size_t start = 0; start < dump.stdout.size();) {
        const std::size_t end = std::min(dump.stdout.find('\n', start), dump.stdout.size());
        const std::string line = dump.stdout.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with("path:")) continue;
        ++pathLines;
        if (auto path = OrphanScanner::registeredPathOfDumpLine(line)) {
            ++parsed;
            if (*path == app) appSeen = true;
        }
    }
    check(dump.isWholeAnswer() && pathLines > 0 && parsed == pathLines,
          "lsregister -dump: every \"path:\" line parses",
          std::to_string(parsed) + " of " + std::to_string(pathLines) + ", " +
              std::to_string(dump.stdoutData.size()) + " bytes");
    check(appSeen, "lsregister -dump lists the registered probe app");

    // security: the login keychain's listing parses into items.
    const CommandResult keychain = CommandRunner::run(
        "/usr/bin/security",
        {"dump-keychain", host.homePath("Library/Keychains/login.keychain-db")}, 10);
    const auto records = OrphanScanner::parseKeychainDump(keychain.stdout);
    check(keychain.exitCode == 0, "security dump-keychain of the login keychain",
          std::to_string(records.size()) + " items");

    // defaults and tccutil: the answers the removal steps test for.
    const CommandResult defaults =
        CommandRunner::run("/usr/bin/defaults", {"read", "org.tarnwick.probe.none"}, 4);
    check(defaults.exitCode == 1, "defaults read of a missing domain exits 1",
          firstLine(defaults.stderr));
    const CommandResult osascript =
        CommandRunner::run("/usr/bin/osascript", {"-e", "return \"probe\""}, 10);
    check(osascript.exitCode == 0 && osascript.stdout == "probe\n", "osascript runs a script",
          firstLine(osascript.combinedOutput()));

    std::printf("%d check(s) failed\n", failures);
    return failures > 100 ? 100 : failures;
}
