// `inspect` on a small simulated Mac: the JSON record, how path arguments are
// read, inspection errors and the text report.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "BuiltMac.h"
#include "CliRun.h"
#include "JsonShape.h"
#include "SharedMacTest.h"
#include "core/text/ByteCount.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

// Foo carries four blockers: its own uninstaller, a kext, and an extension
// that is a file provider with a network entitlement.
json inspectMac() {
    // Sync is a file provider by its extension point and is signed with a network-extension
    // entitlement. That one component therefore yields two blockers, and it adds group.foo.sync to
    // the app groups.
    json sync = {
        {"path", "Contents/PlugIns/Sync.appex"},
        {"info",
         {{"CFBundleIdentifier", "com.foo.sync"},
          {"CFBundleShortVersionString", "3.1"},
          {"NSExtension", {{"NSExtensionPointIdentifier", "com.apple.FileProvider-nonUI"}}}}},
        {"signature",
         {{"teamIdentifier", "FOO1234567"},
          {"entitlements",
           {{"com.apple.developer.networking.networkextension", {"packet-tunnel-provider"}},
            {"com.apple.security.application-groups", {"group.foo.sync"}}}}}}};
    // The unsigned kext has no team and no version, which the record shows as nulls.
    json driver = {{"path", "Contents/Library/Extensions/Driver.kext"},
                   {"info", {{"CFBundleIdentifier", "com.foo.driver"}}},
                   {"signature", "unsigned"}};
    // Foo is signed with a team and the app group group.foo. Contents/Resources/uninstall.sh makes
    // it a bundle with a built-in uninstaller.
    json foo = {
        {"path", "/Applications/Foo.app"},
        {"info", {{"CFBundleIdentifier", "com.foo.app"}, {"CFBundleShortVersionString", "1.2"}}},
        {"signature",
         {{"teamIdentifier", "FOO1234567"},
          {"entitlements", {{"com.apple.security.application-groups", {"group.foo"}}}}}},
        {"files",
         json::array({{{"path", "Contents/Resources/uninstall.sh"}, {"content", "#!/bin/sh\n"}}})},
        {"embedded", json::array({sync, driver})}};
    // Plain is unsigned with no version, NoID has no bundle identifier and drives the error case,
    // and Home lives in the home folder's Applications.
    return {{"apps", json::array({
                         foo,
                         {{"path", "/Applications/Plain.app"},
                          {"info", {{"CFBundleIdentifier", "com.plain.app"}}},
                          {"signature", "unsigned"}},
                         {{"path", "/Applications/NoID.app"}, {"info", json::object()}},
                         {{"path", "~/Applications/Home.app"},
                          {"info", {{"CFBundleIdentifier", "com.home.app"}}}},
                     })}};
}

// inspect is static and reads mac_, so the Mac built from description() is a static member that
// every test of this fixture uses.
class CliInspect : public SharedMacTest<CliInspect> {
  public:
    static json description() { return inspectMac(); }

  protected:
    // Prepends the simulated root and the inspect command to the given arguments.
    static CliRun inspect(const std::vector<std::string>& arguments) {
        std::vector<std::string> full{"--root", mac_->root(), "inspect"};
        full.insert(full.end(), arguments.begin(), arguments.end());
        return runCli(full);
    }
};

// Collects the string under key from each element, in array order. Each element must hold a string
// there.
std::vector<std::string> stringsAt(const OrderedJson& array, const char* key) {
    std::vector<std::string> values;
    for (const auto& element : array) values.push_back(element[key].get<std::string>());
    return values;
}

TEST_F(CliInspect, JsonIsTheInspectionRecord) {
    // With --json, standard error stays empty and standard output holds the record.
    const CliRun run = inspect({"/Applications/Foo.app", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto inspection = run.json();
    expectInspectionShape(inspection);

    const std::string foo = mac_->path("/Applications/Foo.app");
    EXPECT_EQ(inspection["appPath"], foo);
    EXPECT_EQ(inspection["appName"], "Foo");
    EXPECT_EQ(inspection["version"], "1.2");
    EXPECT_EQ(inspection["teamID"], "FOO1234567");
    EXPECT_EQ(inspection["signatureValid"], true);
    EXPECT_GT(inspection["appSizeBytes"].get<std::int64_t>(), 0);
    // The record gives on-disk paths, under the simulated root, unlike the text report.
    EXPECT_EQ(inspection["builtInUninstallers"],
              OrderedJson::array({foo + "/Contents/Resources/uninstall.sh"}));
    // The embedded list puts Sync before Driver, yet the record lists the driver first, both here
    // and among the components below; the test pins this order.
    EXPECT_EQ(inspection["allBundleIDs"],
              OrderedJson::array({"com.foo.app", "com.foo.driver", "com.foo.sync"}));
    EXPECT_EQ(inspection["exactAppGroups"], OrderedJson::array({"group.foo", "group.foo.sync"}));

    const auto& components = inspection["components"];
    EXPECT_THAT(stringsAt(components, "kind"),
                ::testing::ElementsAre("Host App", "Kernel Extension", "App Extension"));
    EXPECT_THAT(stringsAt(components, "relativePath"),
                ::testing::ElementsAre(".", "Contents/Library/Extensions/Driver.kext",
                                       "Contents/PlugIns/Sync.appex"));
    // A missing value is an explicit null, not an absent key: the host app has no extension point,
    // and the kext has no team or version.
    EXPECT_TRUE(components[0]["extensionPoint"].is_null());
    EXPECT_TRUE(components[1]["teamID"].is_null());
    EXPECT_TRUE(components[1]["version"].is_null());
    EXPECT_EQ(components[2]["extensionPoint"], "com.apple.FileProvider-nonUI");
    EXPECT_EQ(components[2]["hasNetworkExtensionEntitlement"], true);
    EXPECT_EQ(components[2]["path"], foo + "/Contents/PlugIns/Sync.appex");

    const auto& blockers = inspection["blockers"];
    // Blocker order is uninstaller, kext, file provider, network extension. The last two come from
    // the same Sync.appex path.
    EXPECT_THAT(stringsAt(blockers, "kind"),
                ::testing::ElementsAre("Built-in Uninstaller", "Kernel Extension",
                                       "File Provider Extension", "Network Extension"));
    EXPECT_THAT(stringsAt(blockers, "path"),
                ::testing::ElementsAre(foo + "/Contents/Resources/uninstall.sh",
                                       foo + "/Contents/Library/Extensions/Driver.kext",
                                       foo + "/Contents/PlugIns/Sync.appex",
                                       foo + "/Contents/PlugIns/Sync.appex"));
    // Two blockers on one path must still have distinct ids.
    EXPECT_NE(blockers[2]["id"], blockers[3]["id"]);
}

// Plain is unsigned and has no version. The top-level version reads "unknown", while the
// component's version is null, and no blockers means an empty array.
TEST_F(CliInspect, AbsentValuesAreNull) {
    const CliRun run = inspect({"/Applications/Plain.app", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto inspection = run.json();
    expectInspectionShape(inspection);
    EXPECT_TRUE(inspection["teamID"].is_null());
    EXPECT_EQ(inspection["signatureValid"], false);
    EXPECT_EQ(inspection["version"], "unknown");
    EXPECT_TRUE(inspection["components"][0]["version"].is_null());
    EXPECT_EQ(inspection["blockers"], OrderedJson::array());
}

// However the bundle is named on the command line, the same bundle is inspected.
TEST_F(CliInspect, PathArgumentsNameTheBundleOnTheSimulatedMac) {
    const std::string foo = mac_->path("/Applications/Foo.app");
    // A symlink in scratch space points at the root. The last case passes the root through it, and
    // the expected appPath keeps the link as typed rather than the resolved target.
    const std::string link = mac_->scratch() / "link-to-mac";
    fs::create_symlink(mac_->root(), link);
    struct Case {
        const char* name;
        std::string root;
        std::string path;
        std::string appPath;
    };
    // A path beginning with / or ~ is read inside the simulated Mac, with ~ as /Users/alex. An
    // on-disk or relative path is taken as is, and a trailing slash is dropped.
    const std::vector<Case> cases{
        {"macOS path", mac_->root(), "/Applications/Foo.app", foo},
        {"on-disk path", mac_->root(), foo, foo},
        {"trailing slash", mac_->root(), "/Applications/Foo.app/", foo},
        {"relative path", mac_->root(), fs::relative(foo).string(), foo},
        {"home folder", mac_->root(), "~/Applications/Home.app",
         mac_->path("/Users/alex/Applications/Home.app")},
        {"below the root as typed", link, link + "/Applications/Foo.app",
         link + "/Applications/Foo.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = runCli({"--root", c.root, "inspect", c.path, "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.json()["appPath"], c.appPath);
    }
}

// ".." never carries a path of the simulated Mac out of it.
TEST_F(CliInspect, PathsLeavingTheSimulatedMacAreRefused) {
    // Each path climbs above the root: for example, ~ is three levels deep at /Users/alex, so
    // three ".." steps end at the root and the last one leaves it.
    const std::vector<std::string> paths{"/../../Foo.app", "~/../../../Foo.app",
                                         mac_->root() + "/../Foo.app",
                                         "/Applications/../../Foo.app"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const CliRun run = runCli({"--root", mac_->root(), "inspect", path});
        // Leaving the Mac is a usage error: exit 2, one line on standard error, nothing on
        // standard output.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(isOneLine(run.err)) << run.err;
        EXPECT_NE(run.err.find("lies outside the simulated Mac"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // A ".." that stays inside the Mac is fine.
    EXPECT_EQ(runCli({"--root", mac_->root(), "inspect", "/Applications/../Applications/Foo.app"})
                  .exitCode,
              0);
}

// The record's description, with paths on the Mac, then the underlying cause.
TEST_F(CliInspect, InspectionErrorsPrintTheirDescriptionAndCauseAndExitOne) {
    // The message names the three Info.plist locations that were tried, in order.
    const std::string noID =
        "Could not read CFBundleIdentifier from /Applications/NoID.app (checked "
        "Contents/Info.plist, WrappedBundle/Info.plist, and Info.plist)";
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // A missing app adds the system's cause and a non-bundle path adds none, even with --json; for
    // NoID the cause names the first location tried. All three exit 1 and print nothing on
    // standard output.
    const std::vector<Case> cases{
        {{"/Applications/Missing.app"},
         "tarnwick-cli: App not found: /Applications/Missing.app\n"
         "tarnwick-cli: cause: No such file or directory\n"},
        {{"/Applications/Foo.app/Contents", "--json"},
         "tarnwick-cli: Target must be an .app bundle: /Applications/Foo.app/Contents\n"},
        {{"/Applications/NoID.app"},
         "tarnwick-cli: " + noID +
             "\ntarnwick-cli: cause: Contents/Info.plist has no "
             "CFBundleIdentifier\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const CliRun run = inspect(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CliInspect, ReportShowsWhatTheJsonHoldsWithPathsOnTheMac) {
    // The text report and the JSON record of the same bundle are compared below.
    const CliRun text = inspect({"/Applications/Foo.app"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    const auto inspection = inspect({"/Applications/Foo.app", "--json"}).json();
    const std::string& report = text.out;
    // Blocker details are the library's own texts and stay verbatim; every
    // path the report itself shows is a path on the simulated Mac.
    std::string ownText = report;
    // Each blocker detail found verbatim in the report is cut from a copy, and the copy must then
    // contain no trace of the on-disk root.
    for (const auto& blocker : inspection["blockers"]) {
        const std::string detail = blocker["detail"];
        if (auto at = ownText.find(detail); at != std::string::npos)
            ownText.erase(at, detail.size());
    }
    EXPECT_EQ(ownText.find(mac_->root()), std::string::npos) << "root shown in " << report;

    // The report opens with the app's name alone on its first line.
    EXPECT_TRUE(report.starts_with("Foo\n")) << report;
    EXPECT_THAT(report, HasSubstr("\n  Bundle ID   com.foo.app\n"));
    EXPECT_THAT(report, HasSubstr("\n  Version     1.2\n"));
    EXPECT_THAT(report, HasSubstr("\n  Path        /Applications/Foo.app\n"));
    EXPECT_THAT(report, HasSubstr("\n  Signature   valid (strict check)\n"));
    EXPECT_THAT(report, HasSubstr("\n  Team        FOO1234567\n"));
    // The size row uses the same formatBytes as the library, applied to the record's byte count,
    // so both must agree.
    EXPECT_THAT(report,
                HasSubstr("\n  Size        " + text::formatBytes(inspection["appSizeBytes"]) +
                          " (the app bundle alone)\n"));

    // The host app is shown by its bundle name. Other components are shown by relative path, with
    // their details on continuation lines indented to column 20, matching the width of "  Kernel
    // Extension  ".
    EXPECT_THAT(report, HasSubstr("\nComponents (3)\n  Host App          Foo.app\n"));
    EXPECT_THAT(report, HasSubstr("  Kernel Extension  Contents/Library/Extensions/Driver.kext\n"
                                  "                    com.foo.driver\n"));
    EXPECT_THAT(report,
                HasSubstr("  App Extension     Contents/PlugIns/Sync.appex\n"
                          "                    com.foo.sync, version 3.1, team FOO1234567\n"
                          "                    extension point com.apple.FileProvider-nonUI\n"
                          "                    app groups group.foo.sync\n"
                          "                    network extension entitlement\n"));

    EXPECT_THAT(report, HasSubstr("\nBlockers (4)\n"));
    for (const auto& blocker : inspection["blockers"]) {
        // displayPath turns the record's on-disk path into the path as the simulated Mac names it.
        const std::string macPath = mac_->host().displayPath(blocker["path"].get<std::string>());
        // Paths quoted in a detail are shown as the simulated Mac's paths too.
        std::string detail = blocker["detail"].get<std::string>();
        // Only the first occurrence of root plus "/" is cut, and its slash is kept, so root +
        // "/Applications/Foo.app/..." becomes "/Applications/Foo.app/...".
        if (auto at = detail.find(mac_->host().root + "/"); at != std::string::npos)
            detail.erase(at, mac_->host().root.size());
        // Each blocker is printed as "  ! title", then its detail and its path, each indented four
        // spaces.
        EXPECT_THAT(report, HasSubstr("  ! " + blocker["title"].get<std::string>() + "\n    " +
                                      detail + "\n    " + macPath + "\n"));
    }
    EXPECT_THAT(report, HasSubstr("\nBuilt-in uninstallers (1)\n"
                                  "  /Applications/Foo.app/Contents/Resources/uninstall.sh\n"));
}

TEST_F(CliInspect, ReportOfABundleWithoutTeamOrBlockers) {
    // A bundle without a team or blockers still prints every section. An empty section shows ":
    // none" in place of a count.
    const CliRun run = inspect({"/Applications/Plain.app"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("\n  Signature   not valid: "));
    EXPECT_THAT(run.out, HasSubstr("\n  Team        none\n"));
    EXPECT_THAT(run.out, HasSubstr("\nBlockers: none\n"));
    EXPECT_THAT(run.out, HasSubstr("\nBuilt-in uninstallers: none\n"));
}

}  // namespace
}  // namespace tarnwick::testing
