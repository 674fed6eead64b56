// A tool's answer that did not come whole (ended at its time limit, cut off) is
// reported as incomplete, never read as "unsigned" or "nothing there"; the time
// limits of the long runs grow with the work.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "BuiltMac.h"
#include "core/inspector/AppInspector.h"
#include "core/inspector/AppInspectorInternal.h"
#include "core/orphans/LaunchServicesTraces.h"
#include "core/planner/ArtifactScanner.h"

namespace tarnwick {
namespace {

using nlohmann::json;

// Replaces a stand-in tool of the Mac with a shell script.
void scriptTool(const testing::BuiltMac& mac, const std::string& macTool, const std::string& body) {
    const std::string path = mac.path(macTool);
    std::filesystem::remove(path);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
}

TEST(CutAnswers, TheSignatureCheckGetsTimeForTheBundleSize) {
    const struct {
        std::int64_t bytes;
        double seconds;
    } cases[] = {
        {0, 8}, {-5, 8}, {1'000'000'000, 28}, {12'000'000'000, 248}, {100'000'000'000, 300}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(AppInspector::verifyTimeoutSeconds(c.bytes), c.seconds) << c.bytes;
}

TEST(CutAnswers, ACutSignatureCheckIsIncompleteNotUnsignedAndThePlanSaysSo) {
    const std::string app = "/Applications/Big.app";
    testing::BuiltMac mac(
        json{{"apps", {{{"path", app}, {"info", {{"CFBundleIdentifier", "com.big.app"}}}}}}});
    // More on standard error than the runner keeps of codesign: the answer is cut.
    scriptTool(
        mac, "/usr/bin/codesign",
        "if [ \"$1\" = --verify ]; then head -c 20000000 /dev/zero | tr '\\0' x >&2; exit 1; fi\n"
        "exit 0");
    const AppInspection inspection = AppInspector::inspect(mac.host(), mac.path(app));
    EXPECT_FALSE(inspection.signatureValid);
    EXPECT_EQ(inspection.signatureNote, std::string(AppInspector::kSignatureCheckIncomplete) +
                                            "codesign's answer was cut off");

    const UninstallPlan plan = ArtifactScanner::buildUninstallPlan(mac.host(), mac.path(app));
    EXPECT_NE(std::find(plan.coverageWarnings.begin(), plan.coverageWarnings.end(),
                        CoverageWarning{mac.path(app), inspection.signatureNote}),
              plan.coverageWarnings.end());
}

TEST(CutAnswers, ACutRegistrationDumpIsReportedNotReadAsNothingThere) {
    testing::BuiltMac mac(json::object());
    // More than the runner keeps of any stream.
    scriptTool(mac, std::string(OrphanScanner::lsregisterPath),
               "head -c 70000000 /dev/zero | tr '\\0' x");
    const std::vector<OrphanScanner::VendorSeed> seeds{{"com.acme", "acme", {"syncer"}, {}}};
    std::size_t added = 0;
    const auto warning = OrphanScanner::scanLaunchServicesTraces(
        mac.host(), seeds, {}, [&](const std::string&, OrphanItem) { ++added; });
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(warning->reason,
              "lsregister -dump was cut off; stale registrations were not looked for");
    EXPECT_EQ(added, 0u);
}

}  // namespace
}  // namespace tarnwick
