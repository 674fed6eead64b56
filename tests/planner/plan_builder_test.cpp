/*
 * Tests the uninstall planner end to end against a built fixture Mac, comparing paths in Mac form
 * through Host::macPath. scribeMac describes one application with leftovers in each place the
 * planner searches and near misses beside them, and the PlanBuilder fixture builds that Mac once
 * for its tests. The main test checks every planned artifact's path, category, location label,
 * reason, tier and selection, their order, the single blocker, and that planning leaves the tree
 * unchanged. Smaller tests cover concurrency independence, errors from inspection, short names,
 * vendor words, names with unusual bytes, and unreadable folders seen by an unprivileged user.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "TreeSnapshot.h"
#include "core/inspector/AppInspector.h"
#include "core/planner/ArtifactScanner.h"
#include "core/planner/PlannerInternal.h"
#include "core/records/RawValue.h"

namespace tarnwick {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

// Three distinct container folder names. kUUID1 is registered for the helper's identifier and
// appears in the plan; kUUID2 is registered for the name "Scribe Pro"; kUUID3 is a bare folder
// whose metadata file holds no readable plist. Neither of the last two appears among the expected
// rows.
constexpr const char* kUUID1 = "0F3A9C2E-1B4D-4E5F-8A6B-7C8D9E0F1A2B";
constexpr const char* kUUID2 = "1F3A9C2E-1B4D-4E5F-8A6B-7C8D9E0F1A2B";
constexpr const char* kUUID3 = "2F3A9C2E-1B4D-4E5F-8A6B-7C8D9E0F1A2B";
// The target bundle's Mac path, which also sits at the start of several launch job programs and a
// symlink target.
const std::string kApp = "/Applications/Scribe Pro.app";

// Content defaults to one byte, so each file has a nonzero size unless a test says otherwise.
json file(const std::string& path, const std::string& content = "x") {
    return {{"path", path}, {"content", content}};
}

// An application with leftovers in every place the planner looks, and near misses beside them.
json scribeMac() {
    // The near misses include a preference file whose identifier has an extra letter,
    // ~/.cache/scribes, /Users/Shared/scribes, an Apple group container, a launch job whose
    // program climbs out of the bundle with "..", a symlink loop, and a symlink that points
    // outside the bundle; none of them appears in the expected rows below.
    return {
        {"apps",
         {{{"path", kApp},
           {"info",
            {{"CFBundleIdentifier", "com.example.scribe"}, {"CFBundleExecutable", "Scribe Pro"}}},
           {"signature",
            {{"teamIdentifier", "TEAM123456"},
             {"entitlements",
              {{"com.apple.security.application-groups", {"TEAM123456.group.scribe"}}}}}},
           {"embedded",
            {{{"path", "Contents/Library/LoginItems/Helper.app"},
              {"info", {{"CFBundleIdentifier", "com.example.scribe.helper"}}}}}}}}},
        {"launchJobs",
         {{{"label", "com.example.scribe.agent"}, {"program", kApp + "/Contents/MacOS/Scribe Pro"}},
          {{"label", "com.example.scribe.sync"},
           {"fileName", "org.other.sync.plist"},
           {"program", "/usr/bin/true"}},
          {{"label", "com.example.scribe.daemon"},
           {"scope", "daemons"},
           {"programArguments",
            {kApp + "/Contents/Library/LoginItems/Helper.app/Contents/MacOS/Helper", "-d"}}},
          {{"label", "com.example.scribe.updater"},
           {"scope", "agents"},
           {"program", "/Library/Scribe/updater"}},
          // Text that climbs out of the bundle is not inside it.
          {{"label", "org.sneaky"},
           {"scope", "daemons"},
           {"program", kApp + "/../../usr/bin/evil"}},
          {{"label", "org.unrelated"}, {"program", "/usr/bin/true"}}}},
        {"containers",
         {{{"identifier", "com.example.scribe.helper"}, {"folder", kUUID1}},
          {{"identifier", "Scribe Pro"}, {"folder", kUUID2}}}},
        {"directories",
         {{{"path", "~/Library/Application Support/com.example.scribe/scribe"}},
          {{"path", "~/Library/Application Support/EXAMPLE/scribe"}},
          {{"path", "~/Library/Containers/" + std::string(kUUID3)}},
          {{"path", "~/Library/Scribe"}},
          {{"path", "~/Library/Fonts"}},
          {{"path", "/Library/Application Support/Example"}},
          {{"path", "~/Library/Group Containers/group.com.apple.notes"}}}},
        {"files",
         {file("~/Library/Application Support/EXAMPLE/scribe.cache"),
          file("~/Library/Application Support/EXAMPLE/other.txt"),
          file("~/Library/Application Support/EXAMPLE/.DS_Store"),
          file("~/Library/Caches/Scribe Pro/c.db", std::string(10000, 'c')),
          file("~/Library/Preferences/com.example.scribe.plist"),
          file("~/Library/Preferences/com.example.scribex.plist"),
          file("~/Library/Logs/DiagnosticReports/ScribePro-2024-05-01.ips"),
          file("~/Library/Logs/DiagnosticReports/scribe_2024-05-02.crash"),
          file("~/Library/Logs/DiagnosticReports/scribe.ips"),
          file("~/Library/Logs/CrashReporter/Scribe Pro_" + std::string(kUUID1) + ".plist"),
          file("~/Library/Containers/" + std::string(kUUID3) +
                   "/.com.apple.containermanagerd.metadata.plist",
               "\x01garbage"),
          file("~/Library/Application Scripts/TEAM123456.group.scribe/s"),
          file("$DARWIN_USER_CACHE_DIR/com.example.scribe/x"),
          file("$DARWIN_USER_TEMP_DIR/.example_tmp"),
          file("$DARWIN_USER_TEMP_DIR/examples"),
          file("~/.scribe"),
          file("~/.config/Scribe Pro"),
          file("~/.cache/scribe"),
          file("~/.cache/scribes"),
          file("~/Library/Group Containers/TEAM123456.group.scribe/g"),
          file("~/Library/Group Containers/TEAM123456.example.shared/g"),
          file("~/Library/Group Containers/TEAM123456.other/g"),
          file("/Library/Logs/DiagnosticReports/scribe-1.ips"),
          file("/Library/Application Support/Microsoft/Office365/User "
               "Content.localized/Startup/Word/ScribeAddin.dotm"),
          file("/Library/Application Support/Microsoft/Office365/User "
               "Content.localized/Startup/Word/Microsoft Scribe.dotm"),
          file("/Users/Shared/ScribeData/d"),
          file("/Users/Shared/scribes/d"),
          file("/Users/Shared/Example/d")}},
        {"symlinks",
         {{{"path", "/usr/local/bin/scribe"}, {"target", "scribe-real"}},
          {{"path", "/usr/local/bin/scribe-real"}, {"target", kApp + "/Contents/MacOS/Scribe Pro"}},
          {{"path", "/usr/local/bin/loop1"}, {"target", "loop2"}},
          {{"path", "/usr/local/bin/loop2"}, {"target", "loop1"}},
          {{"path", "/usr/local/bin/outside"}, {"target", "/etc/hostname"}, {"verbatim", true}}}},
    };
}

using Row = std::tuple<std::string, std::string, std::string, std::string, std::string, bool>;

// Flattens an artifact into a tuple that gtest can compare and print, with enums turned into their
// raw strings so that a failure reads as text.
Row row(const Host& host, const DiscoveredArtifact& a) {
    return {host.macPath(a.path).value_or(a.path),
            std::string(rawValue(a.category)),
            a.locationLabel,
            a.matchedBy,
            std::string(rawValue(a.safetyTier)),
            a.selected};
}

// Mac paths of every artifact, in plan order, bundle included.
std::vector<std::string> macPaths(const Host& host, const UninstallPlan& plan) {
    std::vector<std::string> paths;
    for (const auto& a : plan.artifacts) paths.push_back(host.macPath(a.path).value_or(a.path));
    return paths;
}

// Returns paths.size() when the path is absent.
std::ptrdiff_t indexOf(const std::vector<std::string>& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) - paths.begin();
}

// The Mac is built once for the suite and shared by its tests, so tests must only read it.
class PlanBuilder : public ::testing::Test {
  protected:
    // Allocated here and freed in TearDownTestSuite; both run once around the whole suite.
    static void SetUpTestSuite() { mac_ = new testing::BuiltMac(scribeMac()); }
    static void TearDownTestSuite() { delete mac_; }
    static testing::BuiltMac* mac_;
};
// The static member's definition, null until the suite starts.
testing::BuiltMac* PlanBuilder::mac_ = nullptr;

// The widest single check of the planner: each row's texts, tier and selection, then order,
// blockers, launch job details and sizes.
TEST_F(PlanBuilder, ProposesEveryKindWithItsTextsTierAndSelection) {
    const Host& host = mac_->host();
    // The snapshot of the tree before planning is compared with one taken after; an empty
    // difference string means planning created, changed and deleted nothing.
    const auto before = testing::TreeSnapshot::take(mac_->root());
    const UninstallPlan plan = ArtifactScanner::buildUninstallPlan(host, mac_->path(kApp));
    EXPECT_EQ(testing::TreeSnapshot::differences(before, testing::TreeSnapshot::take(mac_->root())),
              "")
        << "planning changed the Mac";

    // The em dash separator that the planner's reason and blocker texts use before an advice
    // phrase.
    const std::string dash = " \u2014 ";
    // The Word startup folder of Office, which the planner searches for add-ins.
    const std::string ws =
        "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Word";
    // For example, the vendor folder EXAMPLE is standard and selected, but its reason carries an
    // advice phrase, because other EXAMPLE applications could use it.
    std::vector<Row> expected{
        {"/Users/alex/Library/Application Support/com.example.scribe", "User Library Data",
         "~/Library/Application Support", "Bundle ID (com.example.scribe)", "standard", true},
        {"/Users/alex/Library/Application Support/EXAMPLE/scribe", "User Library Data",
         "~/Library/Application Support/EXAMPLE", "Vendor/Product (com.example.scribe)", "standard",
         true},
        {"/Users/alex/Library/Application Support/EXAMPLE/scribe.cache", "User Library Data",
         "~/Library/Application Support/EXAMPLE", "Vendor/Product (com.example.scribe)", "standard",
         true},
        {"/Users/alex/Library/Application Support/EXAMPLE", "Shared Group Container",
         "~/Library/Application Support",
         "Vendor Folder (EXAMPLE" + dash + "inspect before removing if other EXAMPLE apps remain)",
         "standard", true},
        {"/Users/alex/Library/Application Scripts/TEAM123456.group.scribe",
         "Shared Group Container", "~/Library/Application Scripts",
         "Exact Entitlement App Group (Shared)", "sharedReview", false},
        {"/Users/alex/Library/Caches/Scribe Pro", "User Library Data", "~/Library/Caches",
         "App Name (Scribe Pro)", "standard", true},
        {"/Users/alex/Library/Preferences/com.example.scribe.plist", "User Library Data",
         "~/Library/Preferences", "Bundle ID (com.example.scribe)", "standard", true},
        {"/Users/alex/Library/Logs/DiagnosticReports/ScribePro-2024-05-01.ips", "User Library Data",
         "~/Library/Logs/DiagnosticReports", "DiagnosticReport (Scribe Pro)", "standard", true},
        {"/Users/alex/Library/Logs/DiagnosticReports/scribe_2024-05-02.crash", "User Library Data",
         "~/Library/Logs/DiagnosticReports", "DiagnosticReport (Scribe Pro)", "standard", true},
        {"/Users/alex/Library/Logs/CrashReporter/Scribe Pro_" + std::string(kUUID1) + ".plist",
         "User Library Data", "~/Library/Logs/CrashReporter", "CrashReporter (Scribe Pro)",
         "standard", true},
        {"/Users/alex/Library/Containers/" + std::string(kUUID1), "App Container",
         "~/Library/Containers", "Container Metadata (Bundle ID (com.example.scribe))", "standard",
         true},
        {"/Users/alex/Library/Scribe", "User Library Data", "~/Library",
         "Product Folder (com.example.scribe)", "standard", true},
        {"/var/folders/q8/3k9x1m2n5b7v8c0000gn/C/com.example.scribe", "User Library Data",
         "/private/var/folders/.../C (User Cache)", "Bundle ID (com.example.scribe)", "standard",
         true},
        {"/var/folders/q8/3k9x1m2n5b7v8c0000gn/T/.example_tmp", "Shared Group Container",
         "/private/var/folders/.../T (User Temp)",
         "Vendor Temp/Cache (example" + dash + "inspect if other vendor apps remain)", "standard",
         true},
        {"/Users/alex/.scribe", "Shared Group Container", "~ (Dotfile)",
         "User Config/Dotfile (.scribe" + dash + "inspect before removing)", "standard", true},
        {"/Users/alex/.config/Scribe Pro", "Shared Group Container", "~/.config",
         "User Config/Dotfile (Scribe Pro" + dash + "inspect before removing)", "standard", true},
        {"/Users/alex/.cache/scribe", "Shared Group Container", "~/.cache",
         "User Config/Dotfile (scribe" + dash + "inspect before removing)", "standard", true},
        {"/Users/alex/Library/LaunchAgents/com.example.scribe.agent.plist", "User LaunchAgent",
         "~/Library/LaunchAgents", "Executable inside Scribe Pro.app", "standard", true},
        {"/Users/alex/Library/LaunchAgents/org.other.sync.plist", "User LaunchAgent",
         "~/Library/LaunchAgents", "Bundle ID (com.example.scribe)", "sharedReview", false},
        {"/Library/LaunchAgents/com.example.scribe.updater.plist", "System Launch Item (Blocker)",
         "/Library/LaunchAgents", "Bundle ID (com.example.scribe)", "manualSystem", false},
        {"/Library/LaunchDaemons/com.example.scribe.daemon.plist", "System Launch Item (Blocker)",
         "/Library/LaunchDaemons", "Executable inside Scribe Pro.app", "manualSystem", false},
        {"/Users/alex/Library/Group Containers/TEAM123456.group.scribe", "Shared Group Container",
         "~/Library/Group Containers", "Exact Entitlement App Group (Shared)", "standard", true},
        {"/Users/alex/Library/Group Containers/TEAM123456.example.shared", "Shared Group Container",
         "~/Library/Group Containers", "Team ID Group Lead (TEAM123456) (Shared)", "standard",
         true},
        // The vendor's last application: what its team or vendor names is its own.
        {"/Users/alex/Library/Group Containers/TEAM123456.other", "Shared Group Container",
         "~/Library/Group Containers", "Team ID (TEAM123456)", "standard", true},
        // Its own items in the system's folders go with it, with administrator rights.
        {"/Library/Application Support/Example", "System /Library (Manual)",
         "/Library/Application Support", "System Vendor Folder (Example)", "standard", true},
        {"/Library/Logs/DiagnosticReports/scribe-1.ips", "System /Library (Manual)",
         "/Library/Logs/DiagnosticReports", "System DiagnosticReport (Scribe Pro)", "standard",
         true},
        {ws + "/ScribeAddin.dotm", "System /Library (Manual)", ws, "Office Startup Add-in (scribe)",
         "manualSystem", false},
        {"/Users/Shared/ScribeData", "Shared Group Container", "/Users/Shared",
         "Shared Vendor Folder (scribe" + dash + "inspect before removing)", "standard", true},
        {"/Users/Shared/Example", "Shared Group Container", "/Users/Shared",
         "Shared Vendor Folder (example" + dash + "inspect before removing)", "standard", true},
        {"/usr/local/bin/scribe", "CLI Symlink", "/usr/local/bin",
         "Symlink -> " + mac_->path(kApp) + "/Contents/MacOS/Scribe Pro", "standard", true},
        {"/usr/local/bin/scribe-real", "CLI Symlink", "/usr/local/bin",
         "Symlink -> " + mac_->path(kApp) + "/Contents/MacOS/Scribe Pro", "standard", true},
        {kApp, "App Bundle", "/Applications", "Target Application (com.example.scribe)", "standard",
         true},
    };
    // Compared unordered, so that this check reports content mismatches only; order is checked
    // separately below.
    std::vector<Row> actual;
    for (const auto& a : plan.artifacts) actual.push_back(row(host, a));
    EXPECT_THAT(actual, UnorderedElementsAreArray(expected));

    // Steps keep their order; sub-entries come before their vendor folder; the bundle is last.
    const auto paths = macPaths(host, plan);
    // The bundle must come last.
    EXPECT_EQ(paths.back(), kApp);
    // A vendor's subentries must come before the vendor folder that contains them.
    EXPECT_LT(indexOf(paths, "/Users/alex/Library/Application Support/EXAMPLE/scribe"),
              indexOf(paths, "/Users/alex/Library/Application Support/EXAMPLE"));
    // The ~/Library product folder step must come before the dotfile step, and the system agents
    // before the system daemons, so the plan's steps keep their order.
    EXPECT_LT(indexOf(paths, "/Users/alex/Library/Scribe"), indexOf(paths, "/Users/alex/.scribe"));
    EXPECT_LT(indexOf(paths, "/Library/LaunchAgents/com.example.scribe.updater.plist"),
              indexOf(paths, "/Library/LaunchDaemons/com.example.scribe.daemon.plist"));

    // Only the daemon whose program lies in the bundle blocks.
    ASSERT_EQ(plan.blockers.size(), 1u);
    // Of the three system-scope jobs, only the daemon whose programArguments point into the bundle
    // is a blocker; the updater's program lies outside the bundle, and org.sneaky's path only
    // seems to be inside it.
    EXPECT_EQ(plan.blockers[0].kind, BlockerKind::systemLaunchItem);
    EXPECT_EQ(plan.blockers[0].title,
              "System launch item points into app: com.example.scribe.daemon.plist");
    // The detail quotes the program path as written in the job, followed by the job's folder and
    // the em dash advice.
    EXPECT_EQ(plan.blockers[0].detail,
              "Program '" + kApp +
                  "/Contents/Library/LoginItems/Helper.app/Contents/MacOS/Helper' in "
                  "/Library/LaunchDaemons" +
                  dash + "follow vendor uninstall instructions.");
    // The blocker points at the plist in the fixture's host path, not the Mac path.
    EXPECT_EQ(plan.blockers[0].path,
              mac_->path("/Library/LaunchDaemons/com.example.scribe.daemon.plist"));

    for (const auto& a : plan.artifacts) {
        // Selection follows the tier exactly: standard items are selected, and sharedReview and
        // manualSystem items are not.
        EXPECT_EQ(a.selected, a.safetyTier == SafetyTier::standard) << a.path;
        // Only launch item artifacts carry a launch label, and each of them does.
        const bool launchItem = a.category == ArtifactCategory::userLaunchAgent ||
                                a.category == ArtifactCategory::systemLaunchItem;
        EXPECT_EQ(a.launchAgentLabel.has_value(), launchItem) << a.path;
    }
    // The agent whose program lies inside the bundle keeps both the label and the program read
    // from its plist.
    const auto agent = std::find_if(
        plan.artifacts.begin(), plan.artifacts.end(),
        [](const auto& a) { return a.path.ends_with("com.example.scribe.agent.plist"); });
    ASSERT_NE(agent, plan.artifacts.end());
    EXPECT_EQ(agent->launchAgentLabel, "com.example.scribe.agent");
    EXPECT_EQ(agent->launchAgentProgram, kApp + "/Contents/MacOS/Scribe Pro");

    // By the ordering the bundle is last and the symlink steps come just before it, so the second
    // last artifact is a link whose own size is zero.
    const auto link = plan.artifacts[plan.artifacts.size() - 2];
    EXPECT_TRUE(link.isSymlink);
    EXPECT_EQ(link.sizeBytes, 0);
    // The bundle's size is the one the inspection measured, and is above zero.
    EXPECT_EQ(plan.artifacts.back().sizeBytes, plan.inspection.appSizeBytes);
    EXPECT_GT(plan.artifacts.back().sizeBytes, 0);
    // The fixture holds neither a second bundle with the same identifier nor a running process of
    // the application.
    EXPECT_TRUE(plan.coverageWarnings.empty());
    EXPECT_TRUE(plan.runningProcesses.empty());
}

// The plan is built twice, once with one worker and a progress observer and once with eight
// workers and no observer; results must be equal either way.
TEST_F(PlanBuilder, ResultsAndProgressDoNotDependOnConcurrency) {
    std::vector<ProgressUpdate> updates;
    // Updates are appended by reference, so the callback is expected to run on this thread or in
    // sequence.
    auto observe = [&](const ProgressUpdate& u) { updates.push_back(u); };
    const UninstallPlan one =
        ArtifactScanner::buildUninstallPlan(mac_->host(), mac_->path(kApp), observe, 1);
    const UninstallPlan many =
        ArtifactScanner::buildUninstallPlan(mac_->host(), mac_->path(kApp), {}, 8);
    // Equal vectors mean the same artifacts in the same order, so the work done in parallel must
    // not change the plan's ordering.
    EXPECT_EQ(one.artifacts, many.artifacts);
    EXPECT_EQ(one.advisory.pkgReceipts, many.advisory.pkgReceipts);
    ASSERT_FALSE(updates.empty());
    // Looking for running processes is the last phase reported.
    EXPECT_EQ(updates.back().phase, "Looking for running processes");
    // The last "Measuring sizes" update must count every artifact and the plan's total bytes, so
    // progress adds up to the final result.
    const auto measured = std::find_if(updates.rbegin(), updates.rend(),
                                       [](const auto& u) { return u.phase == "Measuring sizes"; });
    ASSERT_NE(measured, updates.rend());
    EXPECT_EQ(measured->done, static_cast<std::int64_t>(one.artifacts.size()));
    EXPECT_EQ(measured->bytesMeasured, one.totalBytes());
}

// A bundle whose Info has no identifier and a path that does not exist both make the inspection
// fail, and buildUninstallPlan passes the TarnwickError on to the caller.
TEST(PlanBuilderErrors, InspectionErrorsPropagateAndNothingElseFails) {
    testing::BuiltMac mac(
        json{{"apps", {{{"path", "/Applications/NoID.app"}, {"info", json::object()}}}}});
    EXPECT_THROW(
        ArtifactScanner::buildUninstallPlan(mac.host(), mac.path("/Applications/NoID.app")),
        TarnwickError);
    EXPECT_THROW(
        ArtifactScanner::buildUninstallPlan(mac.host(), mac.path("/Applications/Missing.app")),
        TarnwickError);
}

// Short names give no dotfile step; a 1a match is not opened further; a plan of nothing else
// still ends with the bundle.
TEST(PlanBuilderEdges, ShortNamesAndTheBundleAlone) {
    // With a three-letter name, ~/.abc and ~/.config/abc are not offered, and the matched cache
    // folder is planned as one item rather than through the abc.plist file inside it.
    testing::BuiltMac mac(json{
        {"apps",
         {{{"path", "/Applications/Abc.app"}, {"info", {{"CFBundleIdentifier", "io.ab.abc"}}}}}},
        {"files", {file("~/.abc"), file("~/.config/abc"), file("~/Library/Caches/abc/abc.plist")}},
    });
    const auto plan =
        ArtifactScanner::buildUninstallPlan(mac.host(), mac.path("/Applications/Abc.app"));
    // ElementsAre checks order too: the cache folder and then the bundle.
    EXPECT_THAT(macPaths(mac.host(), plan),
                ElementsAre("/Users/alex/Library/Caches/abc", "/Applications/Abc.app"));

    // An identifier of one label and no leftovers at all: the plan still holds the bundle, as its
    // only step.
    testing::BuiltMac bare(json{
        {"apps", {{{"path", "/Applications/Zz.app"}, {"info", {{"CFBundleIdentifier", "zz"}}}}}}});
    const auto alone =
        ArtifactScanner::buildUninstallPlan(bare.host(), bare.path("/Applications/Zz.app"));
    EXPECT_THAT(macPaths(bare.host(), alone), ElementsAre("/Applications/Zz.app"));
}

// Word's identifier has microsoft as its vendor label, yet that word is not used to match names,
// so a startup add-in named after Microsoft is not offered while one containing the product word
// is.
TEST(PlanBuilderEdges, MicrosoftIsNeverAVendorToken) {
    testing::BuiltMac mac(json{
        {"apps",
         {{{"path", "/Applications/Word.app"},
           {"info", {{"CFBundleIdentifier", "com.microsoft.word"}}}}}},
        {"files",
         {file("/Library/Application Support/Microsoft/Office365/User "
               "Content.localized/Startup/Word/MicrosoftWordTools.dotm"),
          file("/Library/Application Support/Microsoft/Office365/User "
               "Content.localized/Startup/Excel/WordCount.xlam"),
          file("/Users/Shared/Microsoft/x")}},
    });
    // Only the /Library vendor folder, the Excel add-in named with "Word", and the bundle;
    // /Users/Shared/Microsoft is not offered.
    const auto plan =
        ArtifactScanner::buildUninstallPlan(mac.host(), mac.path("/Applications/Word.app"));
    // The vendor's own folder is still listed for manual review, by the system-library step.
    EXPECT_THAT(macPaths(mac.host(), plan),
                ElementsAre("/Library/Application Support/Microsoft",
                            "/Library/Application Support/Microsoft/Office365/User "
                            "Content.localized/Startup/Excel/WordCount.xlam",
                            "/Applications/Word.app"));
    // The add-in is matched by the product name "word", shown in lower case.
    EXPECT_EQ(plan.artifacts[1].matchedBy, "Office Startup Add-in (word)");
}

// Names a hostile file system may hold, and launch plists no reader should trust.
TEST(PlanBuilderEdges, HostileNamesAndLaunchPlistsAreSkippedOrMatchedNeverFollowed) {
    // Launch plists that are a symlink to a system file, a folder, truncated XML or a FIFO must be
    // listed by name but never read, and cache names with a newline or a leading dash are dropped.
    testing::BuiltMac mac(json{
        {"apps",
         {{{"path", "/Applications/Quill.app"},
           {"info", {{"CFBundleIdentifier", "com.quill.quill"}}}}}},
        {"symlinks",
         {{{"path", "~/Library/LaunchAgents/com.quill.quill.escape.plist"},
           {"target", "/etc/passwd"},
           {"verbatim", true}},
          {{"path", "/usr/local/bin/a"}, {"target", "b"}},
          {{"path", "/usr/local/bin/b"}, {"target", "a"}}}},
        {"directories", {{{"path", "~/Library/LaunchAgents/com.quill.quill.folder.plist"}}}},
        {"files",
         {file("~/Library/LaunchAgents/com.quill.quill.bad.plist", "<plist><dict><key>Program"),
          file("~/Library/Caches/com.quill.quill\nfake"), file("~/Library/Caches/-com.quill.quill"),
          file("~/Library/Caches/com.quill.quill.\x01\x7f"),
          file("~/Library/Caches/com.quill.quill.\xff\xfe")}},
    });
    // The FIFO is made directly in the host tree; opening it for reading would block until a
    // writer appears, so the planner must not open it.
    const std::string agents = mac.path("/Users/alex/Library/LaunchAgents");
    ASSERT_EQ(::mkfifo((agents + "/com.quill.quill.fifo.plist").c_str(), 0644), 0);

    // The snapshot is taken after the FIFO exists, so only the planner's own effects are compared.
    const auto before = testing::TreeSnapshot::take(mac.root());
    const auto plan =
        ArtifactScanner::buildUninstallPlan(mac.host(), mac.path("/Applications/Quill.app"));
    EXPECT_EQ(testing::TreeSnapshot::differences(before, testing::TreeSnapshot::take(mac.root())),
              "");

    // The two cache names with other unusual bytes are kept, while the name holding a newline and
    // the one starting with a dash are not in the set.
    std::vector<std::string> found = macPaths(mac.host(), plan);
    EXPECT_THAT(found, ::testing::UnorderedElementsAre(
                           "/Users/alex/Library/LaunchAgents/com.quill.quill.escape.plist",
                           "/Users/alex/Library/LaunchAgents/com.quill.quill.folder.plist",
                           "/Users/alex/Library/LaunchAgents/com.quill.quill.bad.plist",
                           "/Users/alex/Library/LaunchAgents/com.quill.quill.fifo.plist",
                           "/Users/alex/Library/Caches/com.quill.quill.\x01\x7f",
                           "/Users/alex/Library/Caches/com.quill.quill.\xff\xfe",
                           "/Applications/Quill.app"));
    for (const auto& a : plan.artifacts) {
        if (a.category != ArtifactCategory::userLaunchAgent) continue;
        // No label is read from any of the four plists, which shows the planner parsed none of
        // them.
        EXPECT_EQ(a.launchAgentLabel, std::nullopt) << a.path;  // nothing was read from them
        // Named by the identifier, only a plain file is the application's own job.
        EXPECT_EQ(a.safetyTier,
                  a.path.ends_with("bad.plist") ? SafetyTier::standard : SafetyTier::sharedReview)
            << a.path;
    }
}

// Run as an unprivileged user, folders that user cannot list become coverage warnings, and a link
// in /usr/local/bin, which that user cannot write, is left for manual handling.
TEST(PlanBuilderAsUser, UnreadableFoldersWarnAndUnwritableLinkFoldersAreManual) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    testing::BuiltMac mac(json{
        {"apps",
         {{{"path", "/Applications/Quill.app"},
           {"info", {{"CFBundleIdentifier", "com.quill.quill"}}}}}},
        {"directories",
         {{{"path", "~/Library/Logs"}, {"mode", "0700"}},
          {{"path", "~/Library/Application Support/Locked"}, {"mode", "0700"}},
          {{"path", "~/Library/Group Containers"}, {"mode", "0700"}}}},
        {"symlinks",
         {{{"path", "/usr/local/bin/quill"},
           {"target", "/Applications/Quill.app/Contents/MacOS/quill"}}}},
    });
    // The lambda runs as the unprivileged user and reports its result as text: an empty string
    // passes, and any other string is the failure message.
    const auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        const auto plan =
            ArtifactScanner::buildUninstallPlan(mac.host(), mac.path("/Applications/Quill.app"));
        std::vector<std::string> warned;
        // Each warning must carry a reason.
        for (const auto& w : plan.coverageWarnings) {
            warned.push_back(mac.host().macPath(w.path).value_or(w.path));
            if (w.reason.empty()) return "a warning without a reason";
        }
        // Sorted so that the comparison does not depend on the order the warnings were found in.
        std::sort(warned.begin(), warned.end());
        const std::vector<std::string> expected{"/Users/alex/Library/Application Support/Locked",
                                                "/Users/alex/Library/Group Containers",
                                                "/Users/alex/Library/Logs"};
        // On a mismatch, every warned path is joined into the message, to show what was found.
        if (warned != expected) {
            std::string all;
            for (const auto& w : warned) all += w + "; ";
            return "warnings: " + all;
        }
        // Nothing in the unreadable folders could be matched, so only the symlink and the bundle
        // are planned, in that order.
        if (plan.artifacts.size() != 2) return "expected the link and the bundle";
        const auto& link = plan.artifacts[0];
        // The link is still offered, but as manualSystem and unselected, since removing it needs
        // rights the user lacks.
        if (link.category != ArtifactCategory::cliSymlink ||
            link.safetyTier != SafetyTier::manualSystem || link.selected)
            return "a link in a folder the user cannot write is not manual";
        // Background item matches must stay empty when the planner is not running as root.
        if (!plan.advisory.btmMatches.empty()) return "background items read without root";
        return "";
    });
    // passed and message come from the child run; the message carries whichever string the lambda
    // returned.
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

}  // namespace
}  // namespace tarnwick
