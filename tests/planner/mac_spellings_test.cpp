// The bundle found however the Mac spells its path: running processes the way a
// Mac's disk names files (ignoring case and Unicode normalization, and through
// App Translocation), background items by their percent-encoded URL, receipts
// also on the home's volume.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "BuiltMac.h"
#include "RunningProgram.h"
#include "core/planner/ArtifactScanner.h"
#include "core/planner/PlannerInternal.h"

namespace tarnwick {
namespace {

using nlohmann::json;
using testing::RunningProgram;

json app(const std::string& path, const std::string& id) {
    return {{"path", path},
            {"info", {{"CFBundleIdentifier", id}, {"CFBundleExecutable", "Run"}}},
            {"executable", "program"}};
}

std::vector<std::int32_t> pidsFound(const Host& host, const std::string& appPath,
                                    std::size_t expected) {
    std::vector<std::int32_t> pids;
    // A new process shows its program's path once it has replaced its image.
    for (int i = 0; i < 200; ++i) {
        pids.clear();
        for (const auto& process : ArtifactScanner::findProcessesInsideApp(host, appPath))
            pids.push_back(process.pid);
        if (pids.size() >= expected) break;
        ::usleep(10000);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

TEST(RunningProcesses, MatchedIgnoringCaseNormalizationAndTranslocation) {
    const std::string decomposedUpper = "/Applications/CAFE\u0301 Tools.app";  // "É" as E + accent
    const std::string translocated =
        "/private/var/folders/x1/abc123/T/AppTranslocation/6B2D-41F0/d/Caf\u00e9 Tools.app";
    testing::BuiltMac mac(json{
        {"apps",
         {app(decomposedUpper, "com.cafe.tools"), app(translocated, "com.cafe.tools"),
          app("/private/var/folders/x1/abc123/T/AppTranslocation/77AA/d/Other.app", "com.other"),
          app("/Applications/Caf\u00e9 Tools.app.old", "com.cafe.old")}}});
    RunningProgram onDisk(mac.path(decomposedUpper + "/Contents/MacOS/Run"));
    RunningProgram copy(mac.path(translocated + "/Contents/MacOS/Run"));
    RunningProgram otherCopy(mac.path(
        "/private/var/folders/x1/abc123/T/AppTranslocation/77AA/d/Other.app/Contents/MacOS/Run"));
    RunningProgram sibling(mac.path("/Applications/Caf\u00e9 Tools.app.old/Contents/MacOS/Run"));
    ASSERT_GT(onDisk.pid(), 0);
    ASSERT_GT(copy.pid(), 0);

    // The other two run (each found from its own bundle) before the bundle under test is asked.
    EXPECT_EQ(pidsFound(mac.host(), mac.path("/Applications/Other.app"), 1),
              std::vector<std::int32_t>{otherCopy.pid()});
    EXPECT_EQ(pidsFound(mac.host(), mac.path("/Applications/Caf\u00e9 Tools.app.old"), 1),
              std::vector<std::int32_t>{sibling.pid()});

    // The listing spells the bundle precomposed and in its own case; a translocated copy of
    // another bundle and a sibling whose name only begins alike are not it.
    const std::string listed = mac.path("/Applications/Caf\u00e9 Tools.app");
    std::vector<std::int32_t> expected{onDisk.pid(), copy.pid()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pidsFound(mac.host(), listed, 2), expected);
    EXPECT_EQ(pidsFound(mac.host(), listed + "/", 2), expected);
}

TEST(BackgroundItems, URLsAreMatchedPercentDecoded) {
    // Records as `sfltool dumpbtm` prints them; only the first belongs to the bundle.
    const std::string dump =
        " #1:\n"
        "                 UUID: 1F0C\n"
        "                 Name: My App Helper\n"
        "                  URL: "
        "file:///Applications/My%20App%20%C3%A9.app/Contents/Library/LoginItems/H.app/\n"
        " #2:\n"
        "                  URL: file:///Applications/My%20Application.app/\n"
        " #3:\n"
        "                  URL: file:///Applications/My%2520App%20%C3%A9.app/\n";
    std::vector<std::string> outputs(8);
    outputs[5] = dump;
    const ArtifactScanner::AdvisorySought sought{
        {"com.example.myapp"}, "My App \u00e9", "/Applications/My App \u00e9.app"};
    const AdvisoryEvidence evidence = ArtifactScanner::evidenceFromOutputs(outputs, sought);
    // The line is kept as the tool printed it.
    EXPECT_THAT(evidence.btmMatches,
                ::testing::ElementsAre("URL: file:///Applications/My%20App%20%C3%A9.app/Contents/"
                                       "Library/LoginItems/H.app/"));
}

TEST(Receipts, ThoseOnTheHomeVolumeCountToo) {
    std::vector<std::string> outputs(8);
    outputs[2] = "com.other.tool\n";
    outputs[7] = "com.example.myapp.user-pkg\n";  // `pkgutil --volume ~ --pkgs`
    const AdvisoryEvidence evidence = ArtifactScanner::evidenceFromOutputs(
        outputs, {{"com.example.myapp"}, "My App", "/Applications/My App.app"});
    EXPECT_THAT(evidence.pkgReceipts, ::testing::ElementsAre("com.example.myapp.user-pkg"));
}

}  // namespace
}  // namespace tarnwick
