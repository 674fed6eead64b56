/*
 * Checks the simulated systemextensionsctl, pluginkit, sfltool and profiles tools, each run as a
 * separate program inside a Mac built from inline JSON, against output captured from real runs.
 * runTool runs a tool as the test's own user; runToolUnprivileged runs it as an unprivileged user
 * and carries its exit status and stdout back through a file. For each tool the tests cover the
 * captured formats, how stored state and flags change the output, and usage errors with status 64.
 * They also cover damaged stores, whose strings must come out escaped rather than as extra lines.
 */
#include "ChildProcessTest.h"
#include "StandinTestSupport.h"

using nlohmann::json;

namespace tarnwick::testing {
namespace {

// Joins the tool's relative path under the built Mac and runs it with the given arguments.
ProgramRun runTool(const BuiltMac& mac, const std::string& tool,
                   const std::vector<std::string>& arguments) {
    return runProgram(mac / tool, arguments);
}

// Runs the tool as the unprivileged user and hands back what it answered.
ProgramRun runToolUnprivileged(const BuiltMac& mac, const std::string& tool,
                               const std::vector<std::string>& arguments) {
    // The default ProgramRun is returned when the result file holds no newline, as when the child
    // could not write it; stderr is never carried back.
    ProgramRun run;
    const std::string program = mac / tool;
    // The exchange folder is opened to everyone with 0777 so the unprivileged child can create the
    // result file in it.
    TempDir exchange;
    ::chmod(exchange.path().c_str(), 0777);
    // The lambda runs as another user, so it writes its answer to a file: the exit status on the
    // first line, stdout after it.
    auto outcome = runAsUnprivilegedUser([&]() -> std::string {
        auto result = runProgram(program, arguments);
        std::FILE* file = std::fopen((exchange / "result").c_str(), "w");
        if (!file) return "cannot write the result";
        std::fprintf(file, "%d\n", result.exitCode);
        std::fputs(result.out.c_str(), file);
        std::fclose(file);
        return {};
    });
    // A failed unprivileged run is recorded as a failure, yet whatever file it left is still read.
    EXPECT_TRUE(outcome.passed) << outcome.message;
    const std::string text = readFileText(exchange / "result");
    const auto newline = text.find('\n');
    if (newline == std::string::npos) return run;
    // stoi throws if the first line is not a number; the rest of the file is the child's stdout
    // unchanged.
    run.exitCode = std::stoi(text.substr(0, newline));
    run.out = text.substr(newline + 1);
    return run;
}

const std::string kSystemExtensionsCtl = "usr/bin/systemextensionsctl";

TEST(Systemextensionsctl, ListsAsTheCaptures) {
    struct Case {
        const char* description;
        const char* captured;
    };
    // The first case uses a short category name, the second a full one plus an entry with none;
    // the captures show a missing category filed under network_extension and a missing name
    // replaced by the identifier.
    const std::vector<Case> cases = {
        {R"({"systemExtensions": [
             {"identifier": "ai.canyonroad.agentsh.SysExt", "teamID": "WCKWMMKJ35", "version": "1.0", "build": "14",
              "category": "endpoint_security"},
             {"identifier": "ai.canyonroad.beacon.sysext", "teamID": "WCKWMMKJ35", "version": "0.1.0",
              "build": "1781653639", "name": "Beacon System Extension", "category": "endpoint_security"}]})",
         "2 extension(s)\n"
         "--- com.apple.system_extension.endpoint_security (Go to 'System Settings > General > "
         "Login Items & "
         "Extensions > Endpoint Security Extensions' to modify these system extension(s))\n"
         "enabled\tactive\tteamID\tbundleID (version)\tname\t[state]\n"
         "*\t*\tWCKWMMKJ35\tai.canyonroad.agentsh.SysExt "
         "(1.0/14)\tai.canyonroad.agentsh.SysExt\t[activated enabled]\n"
         "*\t*\tWCKWMMKJ35\tai.canyonroad.beacon.sysext (0.1.0/1781653639)\tBeacon System "
         "Extension\t[activated enabled]\n"},
        {R"({"systemExtensions": [
             {"identifier": "com.strongdm.leash.LeashNetworkFilter", "teamID": "W5HSYBBJGA", "version": "1.1.0",
              "build": "20251027.1", "name": "Leash Network Filter"},
             {"identifier": "com.strongdm.leash.LeashES", "teamID": "W5HSYBBJGA", "version": "1.1.0",
              "build": "20251027.1", "name": "LeashES", "category": "com.apple.system_extension.endpoint_security"}]})",
         "2 extension(s)\n"
         "--- com.apple.system_extension.network_extension (Go to 'System Settings > General > "
         "Login Items & "
         "Extensions > Network Extensions' to modify these system extension(s))\n"
         "enabled\tactive\tteamID\tbundleID (version)\tname\t[state]\n"
         "*\t*\tW5HSYBBJGA\tcom.strongdm.leash.LeashNetworkFilter (1.1.0/20251027.1)\tLeash "
         "Network Filter\t[activated enabled]\n"
         "--- com.apple.system_extension.endpoint_security (Go to 'System Settings > General > "
         "Login Items & "
         "Extensions > Endpoint Security Extensions' to modify these system extension(s))\n"
         "enabled\tactive\tteamID\tbundleID (version)\tname\t[state]\n"
         "*\t*\tW5HSYBBJGA\tcom.strongdm.leash.LeashES (1.1.0/20251027.1)\tLeashES\t[activated "
         "enabled]\n"},
        {"{}", "0 extension(s)\n"},
    };
    // Each case builds its own Mac, so the databases never mix.
    for (const auto& c : cases) {
        BuiltMac mac(json::parse(c.description));
        auto run = runTool(mac, kSystemExtensionsCtl, {"list"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, c.captured);
        EXPECT_EQ(run.err, "");
    }
}

TEST(Systemextensionsctl, FlagsFollowTheStateAndBadArgumentsGetTheUsage) {
    // None of these entries gives a version or build, and each prints as (1.0/1) in the output
    // below.
    BuiltMac mac(json::parse(R"({"systemExtensions": [
      {"identifier": "com.a.gone", "teamID": "AAAAAAAAAA", "name": "Gone", "state": "terminated waiting to uninstall on reboot"},
      {"identifier": "com.a.wait", "teamID": "AAAAAAAAAA", "name": "Wait", "state": "activated waiting for user"},
      {"identifier": "com.a.cam", "teamID": "AAAAAAAAAA", "name": "Cam", "category": "cmio"}]})"));
    auto run = runTool(mac, kSystemExtensionsCtl, {"list"});
    // The enabled and active columns are '*' or empty by state: a terminated entry has both empty,
    // while one waiting for the user is active but not enabled.
    EXPECT_NE(run.out.find("\n\t\tAAAAAAAAAA\tcom.a.gone (1.0/1)\tGone\t[terminated waiting to "
                           "uninstall on reboot]\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(
        run.out.find("\n\t*\tAAAAAAAAAA\tcom.a.wait (1.0/1)\tWait\t[activated waiting for user]\n"),
        std::string::npos);
    EXPECT_NE(
        run.out.find("--- com.apple.system_extension.cmio (Go to 'System Settings > General > "
                     "Login Items & Extensions > Camera Extensions'"),
        std::string::npos);
    // A category argument filters the list, so the count line counts only the cmio entry.
    auto cmio = runTool(mac, kSystemExtensionsCtl, {"list", "com.apple.system_extension.cmio"});
    EXPECT_EQ(cmio.out.substr(0, cmio.out.find('\n')), "1 extension(s)");

    // No command, a misspelled command or too many arguments exit 64 with the usage on stderr.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{}, {"lsit"}, {"list", "a", "b"}}) {
        auto bad = runTool(mac, kSystemExtensionsCtl, arguments);
        EXPECT_EQ(bad.exitCode, 64);
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err.rfind("systemextensionsctl: usage:\n", 0), 0u) << bad.err;
    }
}

TEST(Systemextensionsctl, DamagedDatabaseForgesNothing) {
    BuiltMac mac(
        json::parse(R"({"propertyLists": [{"path": "/Library/SystemExtensions/db.plist", "value":
      {"extensions": [{"identifier": "com.x\n*\t*\tFORGED", "teamID": 5, "categories": ["com.apple.system_extension.network_extension"],
                       "state": "activated_enabled", "name": "N\nM"}, "junk", {"categories": 3}]}}]})"));
    auto run = runTool(mac, kSystemExtensionsCtl, {"list"});
    EXPECT_EQ(run.exitCode, 0);
    // "[state]\n" is 8 characters long, so +8 starts right after the last header. The remainder
    // must be one line: the numeric teamID prints empty, the missing version and build as (/),
    // tabs and newlines as \011 and \012, and the underscore state as two words. The "junk" string
    // and the entry with a numeric categories add nothing.
    EXPECT_EQ(run.out.substr(run.out.rfind("[state]\n") + 8),
              "*\t*\t\tcom.x\\012*\\011*\\011FORGED (/)\tN\\012M\t[activated enabled]\n");

    // A database file that is not a readable plist counts as no extensions at all.
    BuiltMac garbage(json::parse(
        R"({"files": [{"path": "/Library/SystemExtensions/db.plist", "content": "<plist"}]})"));
    EXPECT_EQ(runTool(garbage, kSystemExtensionsCtl, {"list"}).out, "0 extension(s)\n");
}

const std::string kPluginkit = "usr/bin/pluginkit";

TEST(Pluginkit, MatchesAnswerAsTheCaptures) {
    // An election decides the mark that opens each -m line, and a leading ~ in a path expands to
    // the home of the described user.
    BuiltMac mac(json::parse(R"({"user": "user_e", "plugIns": [
      {"identifier": "co.borama.AUHost.VolumePlugin", "version": "1.0", "election": "debug",
       "uuid": "FBCF4FEC-E388-40BC-8731-91F06A835EAD", "timestamp": "2019-09-26T01:37:13Z",
       "path": "~/Desktop/AUHost 2019-09-26 03-36-24/AUHost.app/Contents/PlugIns/VolumePlugin.appex"},
      {"identifier": "org.shirls.sshdrive.fileprovider", "version": "0.1.0", "election": "default",
       "uuid": "55C4395C-E92A-4ECC-9A14-624CC2746CBD", "timestamp": "2026-09-03T16:28:26Z",
       "protocol": "com.apple.fileprovider-nonui",
       "path": "/Applications/SSH Drive.app/Contents/PlugIns/SSHDriveFileProvider.appex"},
      {"identifier": "com.antimatterstudios.diskjockey.ext4", "version": "0.1.0", "election": "ignore",
       "protocol": "com.apple.fskit.fsmodule", "path": "/Applications/DiskJockey.app/Contents/Extensions/ext4.appex"}]})"));

    // The -v line joins identifier(version), UUID, the timestamp reformatted with a +0000 offset
    // and the expanded path, separated by tabs.
    auto single = runTool(mac, kPluginkit, {"-mv", "-i", "co.borama.AUHost.VolumePlugin"});
    EXPECT_EQ(single.exitCode, 0);
    EXPECT_EQ(single.out,
              "!    co.borama.AUHost.VolumePlugin(1.0)\tFBCF4FEC-E388-40BC-8731-91F06A835EAD\t"
              "2019-09-26 01:37:13 +0000\t/Users/user_e/Desktop/AUHost 2019-09-26 03-36-24/"
              "AUHost.app/Contents/PlugIns/VolumePlugin.appex\n");

    // With -vvv each field goes on its own right-aligned line; Parent Bundle is the path cut back
    // to the enclosing .app, and a count line closes the answer.
    auto detailed =
        runTool(mac, kPluginkit, {"-m", "-A", "-i", "org.shirls.sshdrive.fileprovider", "-vvv"});
    EXPECT_EQ(detailed.out,
              "     org.shirls.sshdrive.fileprovider(0.1.0)\n"
              "\t            Path = /Applications/SSH "
              "Drive.app/Contents/PlugIns/SSHDriveFileProvider.appex\n"
              "\t            UUID = 55C4395C-E92A-4ECC-9A14-624CC2746CBD\n"
              "\t       Timestamp = 2026-09-03 16:28:26 +0000\n"
              "\t             SDK = com.apple.fileprovider-nonui\n"
              "\t   Parent Bundle = /Applications/SSH Drive.app\n"
              " (1 plug-in)\n");

    // An election is remembered, as `pluginkit -e use` does.
    auto ignored = runTool(mac, kPluginkit, {"-m", "-p", "com.apple.fskit.fsmodule"});
    // The ignored plug-in is marked '-'; after -e use, a later and separate run marks it '+', so
    // the election is stored in the built Mac rather than in the process.
    EXPECT_EQ(ignored.out, "-    com.antimatterstudios.diskjockey.ext4(0.1.0)\n");
    auto elect =
        runTool(mac, kPluginkit, {"-e", "use", "-i", "com.antimatterstudios.diskjockey.ext4"});
    EXPECT_EQ(elect.exitCode, 0);
    EXPECT_EQ(elect.out + elect.err, "");
    EXPECT_EQ(runTool(mac, kPluginkit, {"-m", "-p", "com.apple.fskit.fsmodule"}).out,
              "+    com.antimatterstudios.diskjockey.ext4(0.1.0)\n");

    // -A and -D together show all three plug-ins, one line each.
    auto all = runTool(mac, kPluginkit, {"-m", "-A", "-D", "-v"});
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 3);
}

TEST(Pluginkit, VersionsAndDuplicatesFollowTheFlags) {
    BuiltMac mac(json::parse(R"({"plugIns": [
      {"identifier": "com.q.share", "version": "2.10", "path": "/Applications/Q.app/Contents/PlugIns/S.appex"},
      {"identifier": "com.q.share", "version": "2.9", "path": "/Volumes/Q 2.9/Q.app/Contents/PlugIns/S.appex"},
      {"identifier": "com.q.share", "version": "2.10", "path": "/Users/alex/.Trash/Q.app/Contents/PlugIns/S.appex"}]})"));
    // Takes the text after the last tab of each line, the path in -v output; a line with no tab
    // gives npos + 1, which wraps to 0, so the whole line is kept.
    const auto paths = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> found;
        const std::string out = runTool(mac, kPluginkit, arguments).out;
        for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = out.substr(start, end - start);
            found.push_back(line.substr(line.rfind('\t') + 1));
        }
        return found;
    };
    // Without -D the three copies of one identifier collapse to a 2.10 copy, so 2.10 must rank
    // above 2.9 as numbers, not as text.
    EXPECT_EQ(paths({"-m", "-v"}),
              std::vector<std::string>{"/Applications/Q.app/Contents/PlugIns/S.appex"});
    // -D keeps both copies of the highest version but still drops the older 2.9 copy.
    EXPECT_EQ(paths({"-m", "-v", "-D"}),
              (std::vector<std::string>{"/Applications/Q.app/Contents/PlugIns/S.appex",
                                        "/Users/alex/.Trash/Q.app/Contents/PlugIns/S.appex"}));
    EXPECT_EQ(paths({"-m", "-A", "-D", "-v"}).size(), 3u);
    EXPECT_EQ(paths({"-m", "-A", "-v"}).size(), 2u);

    // No flags, an unknown flag, matching combined with an election, an unknown election and -i
    // without its id all exit 64 with the usage on stderr.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {}, {"-x"}, {"-m", "-e", "use"}, {"-e", "maybe", "-i", "com.q.share"}, {"-m", "-i"}}) {
        auto bad = runTool(mac, kPluginkit, arguments);
        EXPECT_EQ(bad.exitCode, 64);
        EXPECT_EQ(bad.err.rfind("usage:\tpluginkit -m [-ADv]", 0), 0u) << bad.err;
    }
}

TEST(Pluginkit, DamagedRegistryForgesNothing) {
    BuiltMac mac(json::parse(
        R"j({"propertyLists": [{"path": "/private/var/db/SimulatedMac/PlugInKit.plist", "value":
      {"plugins": [{"identifier": "com.x", "version": "1", "path": "/A.appex\n+    com.forged(1)", "election": "use"},
                   {"version": "no identifier"}, 7]}}]})j"));
    auto run = runTool(mac, kPluginkit, {"-m", "-A", "-D", "-v"});
    EXPECT_EQ(run.exitCode, 0);
    // The entry without an identifier and the non-dictionary 7 are skipped, leaving one line; the
    // newline in the path is escaped, so the forged entry stays inside that line.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_NE(run.out.find("/A.appex\\012+    com.forged(1)\n"), std::string::npos);
}

const std::string kSfltool = "usr/bin/sfltool";

TEST(Sfltool, DumpsRecordsAsTheCaptureAndOnlyForRoot) {
    // The third record's uid -2 forms its own group, which must print before the records listed
    // under UID 501.
    BuiltMac mac(json::parse(R"({"backgroundItems": [
      {"type": "developer", "uuid": "5DE2BC10-F63F-41F1-A4DB-4AF1506ED6E8", "identifier": "StaffPad Ltd",
       "developerName": "StaffPad Ltd", "embeddedItems": ["16.com.muse.authservice"],
       "disposition": {"enabled": false, "notified": false}},
      {"type": "legacy daemon", "uuid": "BE38FF3E-994C-457B-8A21-D647E2A177A3", "identifier": "com.muse.authservice",
       "developerName": "StaffPad Ltd", "teamIdentifier": "6ZE93BN9HZ", "disposition": {"allowed": false},
       "url": "/Library/LaunchDaemons/com.muse.authservice.plist",
       "executablePath": "/Library/PrivilegedHelperTools/com.muse.authservice", "parentIdentifier": "StaffPad Ltd"},
      {"type": "app", "identifier": "com.x.app", "url": "/Applications/X Y.app/", "uid": -2}]})"));
    auto run = runTool(mac, kSfltool, {"dumpbtm"});
    EXPECT_EQ(run.exitCode, 0);
    // Disposition is derived from the flags given, with defaults for the missing ones, shown as
    // words and as a hex mask. The legacy daemon's Identifier is the developer's embedded item
    // that ends with its own identifier, while Name keeps the bare identifier.
    const std::string captured =
        " #1:\n"
        "                 UUID: 5DE2BC10-F63F-41F1-A4DB-4AF1506ED6E8\n"
        "                 Name: StaffPad Ltd\n"
        "       Developer Name: StaffPad Ltd\n"
        "                 Type: developer (0x20)\n"
        "          Disposition: [disabled, allowed, visible, not notified] (0x2)\n"
        "           Identifier: StaffPad Ltd\n"
        "  Embedded Item Identifiers:\n"
        "    #1: 16.com.muse.authservice\n"
        "\n"
        " #2:\n"
        "                 UUID: BE38FF3E-994C-457B-8A21-D647E2A177A3\n"
        "                 Name: com.muse.authservice\n"
        "       Developer Name: StaffPad Ltd\n"
        "      Team Identifier: 6ZE93BN9HZ\n"
        "                 Type: legacy daemon (0x10010)\n"
        "          Disposition: [enabled, disallowed, visible, notified] (0x9)\n"
        "           Identifier: 16.com.muse.authservice\n"
        "                  URL: file:///Library/LaunchDaemons/com.muse.authservice.plist\n"
        "      Executable Path: /Library/PrivilegedHelperTools/com.muse.authservice\n"
        "    Parent Identifier: StaffPad Ltd\n";
    EXPECT_NE(run.out.find(captured), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" Records for UID -2 : "), std::string::npos);
    EXPECT_LT(run.out.find(" Records for UID -2 : "), run.out.find(" Records for UID 501 : "));
    // The URL is a file URL, so the space in the path is percent-encoded.
    EXPECT_NE(run.out.find("                  URL: file:///Applications/X%20Y.app/\n"),
              std::string::npos);

    TARNWICK_REQUIRE(unprivilegedUserUnavailable());
    // Run unprivileged, dumpbtm must fail with status 1 and print nothing on stdout.
    auto user = runToolUnprivileged(mac, kSfltool, {"dumpbtm"});
    EXPECT_EQ(user.exitCode, 1);
    EXPECT_EQ(user.out, "");

    // A misspelled command exits 64 with the usage on stderr.
    auto bad = runTool(mac, kSfltool, {"dumpbmt"});
    EXPECT_EQ(bad.exitCode, 64);
    EXPECT_EQ(bad.err.rfind("Usage: sfltool", 0), 0u);
}

TEST(Sfltool, DamagedStoreForgesNothing) {
    BuiltMac mac(json::parse(
        R"({"propertyLists": [{"path": "/private/var/db/SimulatedMac/BackgroundItems.plist", "value":
      {"items": [{"type": "app", "name": "A\n #9:", "path": "/A\nB.app", "disposition": "x"}, []]}}]})"));
    // The string disposition and the empty array item must not stop the dump, which still exits 0.
    auto run = runTool(mac, kSfltool, {"dumpbtm"});
    EXPECT_EQ(run.exitCode, 0);
    // The newline in the name is escaped as \012, so no line can open a forged record; in the URL
    // the same newline is percent-encoded instead.
    EXPECT_EQ(run.out.find("\n #9:"), std::string::npos);
    EXPECT_NE(run.out.find("Name: A\\012 #9:\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("URL: file:///A%0AB.app\n"), std::string::npos);
}

const std::string kProfiles = "usr/bin/profiles";

TEST(Profiles, ListsTheUsersProfilesAsTheCaptureAndTheSystemsForRoot) {
    TARNWICK_REQUIRE(unprivilegedUserUnavailable());
    BuiltMac mac(json::parse(R"({"user": "user_d", "profiles": [
      {"identifier": "com.apple.ManagedSettings.macOS.7BE22211-B222-4C33-9D44-110000000055", "scope": "user"},
      {"identifier": "com.harbor.vpn", "name": "Harbor VPN", "payloads": [{"type": "com.apple.vpn.managed"}]}]})"));
    // Unprivileged, list shows only the user-scope profile, under the user's name; run as the
    // test's own user it shows the profile without a scope at computer level.
    auto user = runToolUnprivileged(mac, kProfiles, {"list", "-type", "configuration"});
    EXPECT_EQ(user.exitCode, 0);
    EXPECT_EQ(user.out,
              "user_d[1] attribute: profileIdentifier: "
              "com.apple.ManagedSettings.macOS.7BE22211-B222-4C33-9D44-110000000055\n"
              "There are 1 user configuration profiles installed for 'user_d'\n");

    auto system = runTool(mac, kProfiles, {"list", "-type", "configuration"});
    EXPECT_EQ(system.out,
              "_computerlevel[1] attribute: profileIdentifier: com.harbor.vpn\n"
              "There are 1 system configuration profiles installed\n");
    // show adds name and payload lines, the payloads numbered from 1 within each profile.
    auto shown = runTool(mac, kProfiles, {"show", "-type", "configuration"});
    EXPECT_NE(shown.out.find("_computerlevel[1] attribute: name: Harbor VPN\n"), std::string::npos);
    EXPECT_NE(shown.out.find("_computerlevel[1] \tpayload[1] type\t= com.apple.vpn.managed\n"),
              std::string::npos)
        << shown.out;

    // With no profiles the system answer and the user answer use different wordings.
    BuiltMac empty(json::parse(R"({"user": "user_d"})"));
    EXPECT_EQ(runTool(empty, kProfiles, {"show", "-type", "configuration"}).out,
              "There are no configuration profiles installed in the system domain\n");
    EXPECT_EQ(runToolUnprivileged(empty, kProfiles, {"list", "-type", "configuration"}).out,
              "There are no configuration profiles installed for user 'user_d'\n");

    // No command, a misspelled one, or -type without its value exit 64 with the usage on stderr.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{}, {"lst"}, {"list", "-type"}}) {
        auto bad = runTool(empty, kProfiles, arguments);
        EXPECT_EQ(bad.exitCode, 64);
        EXPECT_EQ(bad.err.rfind("Usage: profiles", 0), 0u);
    }
}

}  // namespace
}  // namespace tarnwick::testing
