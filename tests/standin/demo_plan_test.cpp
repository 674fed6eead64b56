/*
 * Builds the demo simulated Mac from its JSON description once for the suite and checks the
 * uninstall plan that ArtifactScanner::buildUninstallPlan proposes for the demo application.
 * Before scanning, the test starts the bundle's login-item helper as a real child process, so the
 * plan can report it as running, and stops it right after. Each expected artifact is looked up by
 * path and checked for the start of its matchedBy text and for its safety tier. The plan's
 * blockers, running processes and advisory evidence are checked after that.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "StandinTestSupport.h"
#include "core/planner/ArtifactScanner.h"
#include "core/system/PathUtilities.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

// Reads the description at the path compiled in as TARNWICK_DEMO_DESCRIPTION;
// nlohmann::json::parse throws on a missing or malformed file, which fails the suite setup.
nlohmann::json demoDescription() {
    std::ifstream in(fs::path(TARNWICK_DEMO_DESCRIPTION));
    return nlohmann::json::parse(in);
}

// The demo Mac is meant to show every kind of plan item for Wrenfield Sketch,
// with a second Wrenfield application that explains the shared tiers.
class DemoPlan : public ::testing::Test {
  protected:
    // One built Mac serves the whole suite: it is created before the first test and deleted after
    // the last, so a test that changed it would change it for the others.
    static void SetUpTestSuite() { mac_ = new BuiltMac(demoDescription()); }
    static void TearDownTestSuite() { delete mac_; }
    static BuiltMac* mac_;
};
BuiltMac* DemoPlan::mac_ = nullptr;

TEST_F(DemoPlan, WrenfieldSketchShowsEveryKindOfItem) {
    const Host& host = mac_->host();
    const std::string app = mac_->path("/Applications/Wrenfield Sketch.app");
    const std::string helper =
        app +
        "/Contents/Library/LoginItems/Wrenfield Sketch Helper.app/Contents/MacOS/"
        "Wrenfield Sketch Helper";
    // The login-item helper runs from the bundle, as it would on a Mac.
    const pid_t pid = ::fork();
    // In the child, execl replaces the test with the helper; if it returns, exec failed, and
    // _exit(127) ends the child without running exit handlers or flushing stdio buffers copied
    // from the parent.
    if (pid == 0) {
        ::execl(helper.c_str(), helper.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A non-positive pid means fork failed; the 100 ms pause that follows gives the helper time to
    // start, so the scanner finds it among running processes.
    ASSERT_GT(pid, 0);
    ::usleep(100000);
    // The plan is built while the helper is alive; the child is then killed and reaped with
    // waitpid so no zombie outlives the test.
    const UninstallPlan plan = ArtifactScanner::buildUninstallPlan(host, app);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    // The pointers into plan.artifacts stay valid because plan is const and outlives the map; if
    // two artifacts shared a path, the later one would win.
    std::map<std::string, const DiscoveredArtifact*> byPath;
    for (const auto& artifact : plan.artifacts) byPath[artifact.path] = &artifact;
    const std::string home = host.home;
    // The per-user folders as the system reports them.
    const std::string cache = PathUtilities::darwinUserCacheDir(host).value_or("?");
    // value_or("?") keeps the test going when a folder is unknown: the expected paths then start
    // with "?", are not found, and are reported as missing instead of aborting.
    const std::string temp = PathUtilities::darwinUserTempDir(host).value_or("?");
    // kind is only a label for failure messages; matchedByStart is compared as a prefix, so
    // "Bundle ID (" accepts any identifier in the parentheses.
    struct Expected {
        char kind;
        std::string path;
        std::string matchedByStart;
        SafetyTier tier;
    };
    const auto standard = SafetyTier::standard, shared = SafetyTier::sharedReview,
               manual = SafetyTier::manualSystem;
    const std::vector<Expected> expected = {
        {'A', home + "/Library/Caches/com.wrenfield.sketch", "Bundle ID (com.wrenfield.sketch)",
         standard},
        {'A', home + "/Library/Logs/Wrenfield Sketch", "App Name (Wrenfield Sketch)", standard},
        {'A', home + "/Library/WebKit/com.wrenfield.sketch", "Bundle ID (", standard},
        {'B', home + "/Library/Containers/3B8E6F0A-2C4D-4E1F-9A7B-5D6C8E0F1A2B",
         "Container Metadata (", standard},
        {'C', home + "/Library/Application Scripts/WF4R8T2K6M.group.com.wrenfield.suite",
         "Exact Entitlement App Group (Shared)", shared},
        {'D', home + "/Library/Application Support/Wrenfield/Sketch",
         "Vendor/Product (com.wrenfield.sketch)", standard},
        {'D', home + "/Library/Logs/DiagnosticReports/Wrenfield Sketch-2024-05-01-101010.ips",
         "DiagnosticReport (Wrenfield Sketch)", standard},
        {'D',
         home + "/Library/Application Support/CrashReporter/"
                "Wrenfield Sketch_6D1C2B9A-3E4F-4A5B-8C7D-9E0F1A2B3C4D.plist",
         "CrashReporter (Wrenfield Sketch)", standard},
        {'E', home + "/Library/Application Support/Wrenfield", "Vendor Folder (Wrenfield", shared},
        {'F', home + "/Library/com.wrenfield.sketch.license", "Bundle ID (com.wrenfield.sketch)",
         standard},
        {'G', home + "/Library/Sketch", "Product Folder (com.wrenfield.sketch)", standard},
        {'H', cache + "/com.wrenfield.sketch", "Bundle ID (", standard},
        {'H', temp + "/com.wrenfield.sketch.autosave", "Bundle ID (", standard},
        {'I', temp + "/wrenfield-updater", "Vendor Temp/Cache (wrenfield", shared},
        // The product's whole name: its own dotfile, selected.
        {'J', home + "/.config/sketch", "User Config/Dotfile (sketch", standard},
        {'K', home + "/Library/LaunchAgents/com.wrenfield.sketch.helper.plist",
         "Executable inside Wrenfield Sketch.app", standard},
        {'K', home + "/Library/LaunchAgents/com.wrenfield.sketch.updater.plist", "Bundle ID (",
         shared},
        {'L', mac_->path("/Library/LaunchDaemons/com.wrenfield.sketch.camera-assistant.plist"),
         "Executable inside Wrenfield Sketch.app", manual},
        {'L', mac_->path("/Library/LaunchDaemons/com.wrenfield.sketch.syncd.plist"), "Bundle ID (",
         standard},
        {'M', home + "/Library/Group Containers/WF4R8T2K6M.group.com.wrenfield.suite",
         "Exact Entitlement App Group (Shared)", shared},
        {'M', home + "/Library/Group Containers/com.wrenfield.sketch.shared",
         "Group Lead: Bundle ID (", shared},
        {'M', home + "/Library/Group Containers/WF4R8T2K6M.sketchsync",
         "Team ID Group Lead (WF4R8T2K6M)", shared},
        {'N', mac_->path("/Library/Application Support/com.wrenfield.sketch"), "Bundle ID (",
         standard},
        {'N', mac_->path("/Library/Application Support/Wrenfield"),
         "System Vendor Folder (Wrenfield)", manual},
        {'N',
         mac_->path("/Library/Logs/DiagnosticReports/Wrenfield Sketch_2024-04-11-083000.crash"),
         "System DiagnosticReport (Wrenfield Sketch)", standard},
        {'N', mac_->path("/Library/PrivilegedHelperTools/com.wrenfield.sketch.syncd"),
         "Bundle ID (", standard},
        {'O',
         mac_->path(
             "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Word/"
             "WrenfieldSketch.dotm"),
         "Office Startup Add-in (", manual},
        {'P', mac_->path("/Users/Shared/Wrenfield"), "Shared Vendor Folder (wrenfield", shared},
        {'Q', mac_->path("/usr/local/bin/wsketch"),
         "Symlink -> " + app + "/Contents/MacOS/Wrenfield Sketch", standard},
        {'Q', mac_->path("/opt/homebrew/bin/wsk"), "Symlink -> ", standard},
        {'R', app, "Target Application (com.wrenfield.sketch)", standard},
    };
    // A missing path is a non-fatal failure and the loop moves on, so one run reports every absent
    // item.
    for (const auto& item : expected) {
        auto found = byPath.find(item.path);
        if (found == byPath.end()) {
            ADD_FAILURE() << "kind " << item.kind << " missing: " << item.path;
            continue;
        }
        // rfind with start position 0 can only match at index 0, so the result is 0 exactly when
        // matchedBy begins with the expected text, and npos otherwise.
        EXPECT_EQ(found->second->matchedBy.rfind(item.matchedByStart, 0), 0u)
            << item.kind << " " << item.path << ": " << found->second->matchedBy;
        EXPECT_EQ(found->second->safetyTier, item.tier) << item.kind << " " << item.path;
    }
    // The target application itself must be the last artifact of the plan.
    EXPECT_EQ(plan.artifacts.back().path, app);
    // Nothing of the second application is proposed on its own.
    for (const auto& artifact : plan.artifacts)
        EXPECT_EQ(artifact.path.find("com.wrenfield.board"), std::string::npos) << artifact.path;

    // Counts the plan's blockers of one kind; exactly one system launch item and one registered
    // system extension are expected.
    const auto blocked = [&](BlockerKind kind) {
        return std::count_if(plan.blockers.begin(), plan.blockers.end(),
                             [&](const auto& blocker) { return blocker.kind == kind; });
    };
    EXPECT_EQ(blocked(BlockerKind::systemLaunchItem), 1);
    EXPECT_EQ(blocked(BlockerKind::registeredSystemExtension), 1);

    // Only the helper started above counts as running, matched by its pid.
    ASSERT_EQ(plan.runningProcesses.size(), 1u);
    EXPECT_EQ(plan.runningProcesses[0].pid, pid);

    // The system extension line must carry the identifier with version/build in parentheses, and
    // the MDM profile match must be non-empty whatever the user.
    const AdvisoryEvidence& advisory = plan.advisory;
    EXPECT_EQ(advisory.pkgReceipts, std::vector<std::string>{"com.wrenfield.pkg.sketch"});
    ASSERT_EQ(advisory.systemExtensionsMatches.size(), 1u);
    EXPECT_NE(advisory.systemExtensionsMatches[0].find("com.wrenfield.sketch.camera (5.3.0/530)"),
              std::string::npos);
    EXPECT_EQ(advisory.pluginKitMatches.size(), 2u);
    // Background items are read only by root.
    EXPECT_EQ(advisory.btmMatches.empty(), ::geteuid() != 0);
    EXPECT_FALSE(advisory.mdmProfileMatches.empty());
}

}  // namespace
}  // namespace tarnwick::testing
