// `plan` on small simulated Macs and on the demo Mac: the report, the JSON record, errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "BuiltMac.h"
#include "CliRun.h"
#include "JsonShape.h"
#include "SharedMacTest.h"

namespace tarnwick::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

// Quill has a daemon whose program lies in the bundle, a 5000-byte cache, a log whose name holds
// an escape byte, a /Users/Shared folder, a symlink into the bundle and a profile. The daemon and
// the profile give the two blockers the report expects.
json planMac() {
    return {
        {"apps",
         {{{"path", "/Applications/Quill.app"},
           {"info", {{"CFBundleIdentifier", "com.quill.quill"}}}},
          // Another application of the vendor: its shared folder stays unselected.
          {{"path", "/Applications/Quill Notes.app"},
           {"info", {{"CFBundleIdentifier", "com.quill.notes"}}}},
          {{"path", "/Applications/NoID.app"}, {"info", json::object()}}}},
        {"launchJobs",
         {{{"label", "com.quill.quill.helper"},
           {"scope", "daemons"},
           {"program", "/Applications/Quill.app/Contents/MacOS/helper"}}}},
        {"files",
         {{{"path", "~/Library/Caches/com.quill.quill/c"}, {"size", 5000}},
          {{"path", "~/Library/Logs/com.quill.quill.\x1b[31mred"}, {"content", "x"}},
          {{"path", "/Users/Shared/Quill/x"}, {"content", "x"}}}},
        {"symlinks",
         {{{"path", "/usr/local/bin/quill"},
           {"target", "/Applications/Quill.app/Contents/MacOS/quill"}}}},
        {"profiles", {{{"identifier", "com.quill.quill.profile"}}}},
    };
}

// The fixture's Mac is built from planMac().
class CliPlan : public SharedMacTest<CliPlan> {
  public:
    static json description() { return planMac(); }
};

TEST_F(CliPlan, JsonIsThePlanRecordWithOnDiskPaths) {
    const CliRun run =
        runCli({"--root", mac_->root(), "plan", "/Applications/Quill.app", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto plan = run.json();
    // ElementsAre pins the key order of the record, not only which keys it has.
    EXPECT_THAT(keysOf(plan),
                ::testing::ElementsAre("inspection", "artifacts", "blockers", "runningProcesses",
                                       "coverageWarnings", "advisory", "hasBlockers", "totalBytes",
                                       "bundleInTrash"));
    ASSERT_TRUE(plan["artifacts"].is_array());
    // The app bundle itself is the last artifact, and its path is the on-disk one.
    const auto& last = plan["artifacts"].back();
    EXPECT_THAT(keysOf(last), ::testing::ElementsAre(
                                  "path", "category", "locationLabel", "matchedBy", "sizeBytes",
                                  "isSymlink", "symlinkTarget", "launchAgentLabel",
                                  "launchAgentProgram", "safetyTier", "selected"));
    EXPECT_EQ(last["path"], mac_->path("/Applications/Quill.app"));
    EXPECT_EQ(last["category"], "App Bundle");
    EXPECT_EQ(last["safetyTier"], "standard");
    // totalBytes is the sum over every artifact, selected or not.
    std::int64_t total = 0;
    for (const auto& a : plan["artifacts"]) total += a["sizeBytes"].get<std::int64_t>();
    EXPECT_EQ(plan["totalBytes"], total);
    EXPECT_EQ(plan["hasBlockers"], true);
    EXPECT_THAT(keysOf(plan["advisory"]),
                ::testing::ElementsAre("pkgReceipts", "systemExtensionsMatches", "pluginKitMatches",
                                       "btmMatches", "mdmProfileMatches", "homePkgReceipts"));
    // The one profile whose identifier starts with Quill's bundle ID is matched.
    EXPECT_EQ(plan["advisory"]["mdmProfileMatches"].size(), 1u);
}

TEST_F(CliPlan, ReportShowsBlockersFirstTiersMarksAndTotals) {
    const CliRun run = runCli({"--root", mac_->root(), "plan", "/Applications/Quill.app"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string& out = run.out;
    // Returns std::string::npos for absent text; the next line asserts that the first anchor
    // exists.
    const auto at = [&](const std::string& text) { return out.find(text); };
    ASSERT_NE(at("Blockers (2)"), std::string::npos) << out;
    EXPECT_LT(at("Blockers (2)"), at("Running processes: none"));
    EXPECT_NE(at("! System launch item points into app: com.quill.quill.helper.plist"),
              std::string::npos);
    EXPECT_NE(at("! Matching Configuration / MDM Profile installed"), std::string::npos);
    // Sections appear in this order: removed with the app, possibly shared, then system items. [x]
    // and [ ] mark which artifacts are selected.
    EXPECT_LT(at("Removed with the app (4)"), at("Possibly shared"));
    EXPECT_LT(at("Possibly shared"), at("System items"));
    EXPECT_NE(at("[x]  User Library Data"), std::string::npos);
    EXPECT_NE(at("[ ]  Shared Group Container"), std::string::npos);
    EXPECT_NE(at("/Users/alex/Library/Caches/com.quill.quill"), std::string::npos);
    EXPECT_NE(at("Symlink -> /Applications/Quill.app/Contents/MacOS/quill"), std::string::npos);
    EXPECT_NE(at("profileIdentifier: com.quill.quill.profile"), std::string::npos);
    // Six artifacts in all, of which four are selected; the unselected ones include the shared
    // group container.
    EXPECT_NE(at("\nTotal: 6 items, "), std::string::npos) << out;
    EXPECT_NE(at("; selected: 4 items, "), std::string::npos);
    // Paths shown as the Mac's own; a file name cannot drive the terminal.
    EXPECT_THAT(out, Not(HasSubstr(mac_->root())));
    EXPECT_THAT(out, Not(HasSubstr("\x1b")));
    // The escape byte in the log's name is shown as \x1B, and the rest of the name stays literal.
    EXPECT_THAT(out, HasSubstr("\\x1B[31mred"));
    EXPECT_EQ(run.err, "");  // no progress without a terminal
}

TEST_F(CliPlan, ErrorsAsForInspect) {
    const CliRun noID = runCli({"--root", mac_->root(), "plan", "/Applications/NoID.app"});
    EXPECT_EQ(noID.exitCode, 1);
    // The inspection's description, then its cause, as inspect reports them.
    EXPECT_EQ(noID.err, runCli({"--root", mac_->root(), "inspect", "/Applications/NoID.app"}).err);
    EXPECT_NE(noID.err.find("\ntarnwick-cli: cause: "), std::string::npos) << noID.err;
    EXPECT_EQ(noID.out, "");
    // A missing path argument and a path that climbs out of the Mac are both usage errors with
    // exit 2.
    const CliRun noPath = runCli({"--root", mac_->root(), "plan"});
    EXPECT_EQ(noPath.exitCode, 2);
    const CliRun climbing = runCli({"--root", mac_->root(), "plan", mac_->root() + "/../x.app"});
    EXPECT_EQ(climbing.exitCode, 2);
}

TEST(CliPlanDemo, EveryDemoAppPlansToAWellFormedRecord) {
    // The demo Mac is read from the source tree, and each app that apps --json lists is planned in
    // turn.
    std::ifstream in(TARNWICK_SOURCE_DIR "/standin/demo/demo-mac.json");
    ASSERT_TRUE(in);
    BuiltMac mac(json::parse(in));
    const CliRun listed = runCli({"--root", mac.root(), "apps", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::size_t withArtifacts = 0;
    for (const auto& app : listed.json()) {
        const CliRun run =
            runCli({"--root", mac.root(), "plan", app["path"].get<std::string>(), "--json"});
        ASSERT_EQ(run.exitCode, 0) << app["path"] << run.err;
        const auto plan = run.json();
        EXPECT_EQ(plan["artifacts"].back()["category"], "App Bundle");
        for (const auto& a : plan["artifacts"])
            EXPECT_EQ(a["selected"], a["safetyTier"] == "standard") << a["path"];
        if (plan["artifacts"].size() > 1) ++withArtifacts;
    }
    // At least five demo apps leave something besides their bundle.
    EXPECT_GE(withArtifacts, 5u);

    // What the system's tools report shows as fields, not as the tools' raw columns.
    const CliRun text = runCli({"--root", mac.root(), "plan", "Wrenfield Sketch"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Each system extension is one line of fields separated by two spaces, with its team and state
    // as words.
    EXPECT_THAT(text.out, HasSubstr("\n  System extensions\n    com.wrenfield.sketch.camera "
                                    "5.3.0/530  Wrenfield Camera  team WF4R8T2K6M  activated "
                                    "enabled\n"));
    EXPECT_THAT(text.out, HasSubstr("\n    com.wrenfield.sketch.share 5.3.0  elected to use  "
                                    "/Applications/Wrenfield Sketch.app/Contents/PlugIns/"));
    // No escaped tab appears, so tabs in the tools' output were split into fields rather than
    // printed as escapes.
    EXPECT_THAT(text.out, Not(HasSubstr("\\x09")));
}

}  // namespace
}  // namespace tarnwick::testing
