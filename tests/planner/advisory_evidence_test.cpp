// What the system's tools report: the stand-in tools end to end, and scripted tools that
// misbehave in every way a real one might.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "core/inspector/AppInspector.h"
#include "core/planner/ArtifactScanner.h"
#include "core/planner/PlannerInternal.h"

namespace tarnwick {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kApp = "/Applications/Scribe Pro.app";

json scribeApp() {
    return {{"path", kApp},
            {"info", {{"CFBundleIdentifier", "com.example.scribe"}}},
            {"embedded",
             {{{"path", "Contents/PlugIns/Share.appex"},
               {"info", {{"CFBundleIdentifier", "com.example.scribe.share"}}}}}}};
}

TEST(AdvisoryEvidence, ReadsWhatTheStandInToolsReportAndPlansBlockers) {
    testing::BuiltMac mac(json{
        {"apps", {scribeApp()}},
        {"receipts",
         {{{"id", "com.example.scribe.pkg"},
           {"files", {kApp, kApp + "/Contents", kApp + "/Contents/Info.plist"}}},
          {{"id", "com.apple.pkg.com.example.scribe"}},
          {{"id", "org.unrelated.tools"}},
          // Installed "for me only": on the home's volume alone, or on both.
          {{"id", "com.example.scribe.user"}, {"volume", "~"}},
          {{"id", "com.example.scribe.pkg"}, {"volume", "~"}}}},
        {"systemExtensions",
         {{{"identifier", "com.example.scribe.filter"}, {"teamID", "TEAM123456"}},
          {{"identifier", "org.other.filter"}, {"teamID", "OTHER12345"}}}},
        {"plugIns",
         {{{"identifier", "org.copy.share"}, {"path", kApp + "/Contents/PlugIns/Share.appex"}},
          {{"identifier", "org.other.share"},
           {"path", "/Applications/Other.app/Contents/PlugIns/S.appex"}}}},
        {"backgroundItems",
         {{{"type", "login item"}, {"identifier", "com.example.scribe.helper"}}}},
        {"profiles",
         {{{"identifier", "com.example.scribe.profile"}, {"name", "Scribe"}},
          {{"identifier", "org.other.profile"}}}},
    });
    const AppInspection inspection = AppInspector::inspect(mac.host(), mac.path(kApp));
    const AdvisoryEvidence evidence =
        ArtifactScanner::collectAdvisoryEvidence(mac.host(), inspection);

    EXPECT_THAT(evidence.pkgReceipts,
                ElementsAre("com.example.scribe.pkg", "com.example.scribe.user"));
    // Only the home holds it, so only `pkgutil --volume ~` forgets it.
    EXPECT_THAT(evidence.homePkgReceipts, ElementsAre("com.example.scribe.user"));
    ASSERT_EQ(evidence.systemExtensionsMatches.size(), 1u);
    EXPECT_NE(evidence.systemExtensionsMatches[0].find("com.example.scribe.filter"),
              std::string::npos);
    EXPECT_EQ(evidence.systemExtensionsMatches[0].front(), '*');  // trimmed, whole line
    // Found by the Mac's own path of the bundle, not by an identifier.
    ASSERT_EQ(evidence.pluginKitMatches.size(), 1u);
    EXPECT_NE(evidence.pluginKitMatches[0].find("org.copy.share"), std::string::npos);
    if (::geteuid() == 0) {
        EXPECT_THAT(evidence.btmMatches,
                    ::testing::Contains("Identifier: 4.com.example.scribe.helper"));
    }
    EXPECT_THAT(
        evidence.mdmProfileMatches,
        ElementsAre("_computerlevel[1] attribute: profileIdentifier: com.example.scribe.profile"));

    const UninstallPlan plan = ArtifactScanner::buildUninstallPlan(mac.host(), mac.path(kApp));
    std::vector<std::pair<BlockerKind, std::string>> blockers;
    for (const auto& b : plan.blockers) blockers.emplace_back(b.kind, b.title);
    EXPECT_THAT(
        blockers,
        ElementsAre(std::pair(BlockerKind::registeredSystemExtension,
                              std::string("Active System Extension registered in macOS")),
                    std::pair(BlockerKind::mdmProfile,
                              std::string("Matching Configuration / MDM Profile installed"))));
    EXPECT_EQ(plan.blockers[0].detail, evidence.systemExtensionsMatches[0]);
    EXPECT_EQ(plan.blockers[0].path, std::nullopt);
}

// Replaces a stand-in tool of the Mac with a shell script.
void scriptTool(const testing::BuiltMac& mac, const std::string& macTool, const std::string& body) {
    const std::string path = mac.path(macTool);
    std::filesystem::remove(path);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
}

class ScriptedTools : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name needle "quill" is long enough to match receipts by itself.
        mac_ = std::make_unique<testing::BuiltMac>(
            json{{"apps",
                  {{{"path", "/Applications/Quill.app"},
                    {"info", {{"CFBundleIdentifier", "io.q.quill"}}}}}}});
        marks_ = mac_->scratch() / "marks";
        std::filesystem::create_directory(marks_);
        ::chmod(marks_.c_str(), 0777);
        scriptTool(
            *mac_, "/usr/sbin/pkgutil",
            "touch " + marks_ +
                "/pkgutil-$$\n"
                "if [ \"$1\" = --file-info ]; then printf 'volume: /\\npath: %s\\npkgid: "
                "io.q.receipt \\n"
                "pkgid:    \\n' \"$2\"; case \"$2\" in *Info.plist) echo 'pkgid: io.q.plist';; "
                "esac;\n"
                "else printf 'com.apple.pkg.quill\\nQuillTools\\nqui\\nio.q.quill.extra\\n'; fi");
        // Ended at its time limit with a line half printed.
        scriptTool(*mac_, "/usr/bin/systemextensionsctl",
                   "echo 'io.q.quill.filter [activated]'; printf 'io.q.quill.cu'; exec sleep 30");
        std::string many;
        for (int i = 0; i < 25; ++i)
            many += "echo '  line " + std::to_string(i) + " /Applications/Quill.app/x'\n";
        scriptTool(*mac_, "/usr/bin/pluginkit", many + "echo 'IO.Q.QUILL after the cut'");
        scriptTool(*mac_, "/usr/bin/sfltool",
                   "touch " + marks_ + "/sfltool\necho 'io.q.quill item'");
        scriptTool(*mac_, "/usr/bin/profiles", "printf 'io.q.quill \\377\\376 garbage\\n'");
        inspection_ = AppInspector::inspect(mac_->host(), mac_->path("/Applications/Quill.app"));
    }
    std::unique_ptr<testing::BuiltMac> mac_;
    std::string marks_;
    AppInspection inspection_;
};

TEST_F(ScriptedTools, LineRulesCapsAndMisbehavingToolsCostOnlyTheirTimeLimit) {
    const AdvisoryEvidence evidence =
        ArtifactScanner::collectAdvisoryEvidence(mac_->host(), inspection_);

    EXPECT_THAT(evidence.pkgReceipts,
                ElementsAre("QuillTools", "io.q.plist", "io.q.quill.extra", "io.q.receipt"));
    // Hung until its time limit: its whole lines only.
    EXPECT_THAT(evidence.systemExtensionsMatches, ElementsAre("io.q.quill.filter [activated]"));
    ASSERT_EQ(evidence.pluginKitMatches.size(), 20u);
    EXPECT_EQ(evidence.pluginKitMatches.front(), "line 0 /Applications/Quill.app/x");
    EXPECT_THAT(evidence.mdmProfileMatches, IsEmpty());  // not text: nothing taken
    EXPECT_EQ(evidence.btmMatches, ::geteuid() == 0 ? std::vector<std::string>{"io.q.quill item"}
                                                    : std::vector<std::string>{});

    const AdvisoryEvidence oneAtATime =
        ArtifactScanner::collectAdvisoryEvidence(mac_->host(), inspection_, 1);
    EXPECT_EQ(oneAtATime.pkgReceipts, evidence.pkgReceipts);
    EXPECT_EQ(oneAtATime.pluginKitMatches, evidence.pluginKitMatches);
    EXPECT_EQ(oneAtATime.btmMatches, evidence.btmMatches);
}

TEST_F(ScriptedTools, AnOrdinaryUserNeverStartsTheBackgroundItemsTool) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    scriptTool(*mac_, "/usr/bin/systemextensionsctl", "echo none");
    const auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        const AdvisoryEvidence evidence =
            ArtifactScanner::collectAdvisoryEvidence(mac_->host(), inspection_);
        if (!evidence.btmMatches.empty()) return "background items taken";
        if (std::filesystem::exists(marks_ + "/sfltool")) return "sfltool was started";
        if (evidence.pkgReceipts.empty()) return "the other tools did not run";
        return "";
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

TEST(AdvisoryRuns, EightRunsWithTheMacsOwnPaths) {
    const Host host{.root = "/sim", .home = "/sim/Users/alex"};
    AppInspection inspection;
    inspection.appPath = "/sim/Applications/Missing.app";
    const auto runs = ArtifactScanner::advisoryRuns(host, inspection, true);
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_EQ(runs[0].arguments,
              (std::vector<std::string>{"--file-info", "/Applications/Missing.app"}));
    EXPECT_EQ(
        runs[1].arguments,
        (std::vector<std::string>{"--file-info", "/Applications/Missing.app/Contents/Info.plist"}));
    EXPECT_EQ(runs[4].macTool, "/usr/bin/pluginkit");
    EXPECT_EQ(runs[4].timeoutSeconds, 5);
    EXPECT_EQ(runs[5].macTool, "/usr/bin/sfltool");
    EXPECT_EQ(ArtifactScanner::advisoryRuns(host, inspection, false)[5].macTool, "");
    // Receipts of packages installed for the user alone are on the home's volume.
    EXPECT_EQ(runs[7].arguments, (std::vector<std::string>{"--volume", "/Users/alex", "--pkgs"}));
}

}  // namespace
}  // namespace tarnwick
