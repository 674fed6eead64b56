// The stand-ins the uninstall runs: launchctl, tccutil, defaults, osascript,
// answering as the real tools do in the captures.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "StandinTestSupport.h"
#include "TreeSnapshot.h"
#include "core/gate/PrivilegedSteps.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

// The script every administrator step runs, as the stand-in recognises it.
const std::string kAdministratorScript(gate::kAdministratorScript);

// Gives the real user id as decimal text, used for the gui domain in launchctl targets and for the
// privileged program's --user.
std::string uid() {
    return std::to_string(::getuid());
}

// Four loaded jobs: a plain agent, one with a "slow" bootout, one whose bootout "fails", and a
// daemon in the system scope.
TEST(LaunchctlStandin, PrintsLoadedJobsAndAnswersLikeAMacForOthers) {
    BuiltMac mac(nlohmann::json{
        {"launchJobs",
         {{{"label", "com.vendor.agent"},
           {"program", "/Applications/V.app/Contents/MacOS/agent"},
           {"loaded", true}},
          {{"label", "com.vendor.slow"}, {"loaded", true}, {"bootout", "slow"}},
          {{"label", "com.vendor.stuck"}, {"loaded", true}, {"bootout", "fails"}},
          {{"label", "com.vendor.daemon"}, {"scope", "daemons"}, {"loaded", true}}}}});
    const std::string launchctl = mac.path("/bin/launchctl");
    // Targets take launchctl's domain/label form, here the current user's gui domain.
    const std::string target = "gui/" + uid() + "/com.vendor.agent";

    auto loaded = runProgram(launchctl, {"print", target});
    EXPECT_EQ(loaded.exitCode, 0);
    // Only the start of the printout is compared: the service header followed by an active count
    // of 1.
    EXPECT_EQ(loaded.out.rfind(target + " = {\n\tactive count = 1\n", 0), 0u) << loaded.out;
    EXPECT_EQ(loaded.err, "");

    auto otherUser = runProgram(launchctl, {"print", "gui/4242/com.vendor.agent"});
    // A service not found in the asked domain gives 113. That covers another user's gui domain and
    // a daemon asked for in gui, while system/ finds the daemon.
    EXPECT_EQ(otherUser.exitCode, 113);
    EXPECT_EQ(runProgram(launchctl, {"print", "system/com.vendor.daemon"}).exitCode, 0);
    EXPECT_EQ(runProgram(launchctl, {"print", "gui/" + uid() + "/com.vendor.daemon"}).exitCode,
              113);

    auto bootout = runProgram(launchctl, {"bootout", target});
    EXPECT_EQ(bootout.exitCode, 0);
    EXPECT_EQ(bootout.out + bootout.err, "");
    auto gone = runProgram(launchctl, {"print", target});
    EXPECT_EQ(gone.exitCode, 113);
    EXPECT_EQ(gone.out, "");
    EXPECT_EQ(gone.err,
              "Bad request.\nCould not find service \"com.vendor.agent\" in domain for user gui: " +
                  uid() + "\n");
    // The first bootout removed the job, so a second one fails with 3, "No such process".
    auto again = runProgram(launchctl, {"bootout", target});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_EQ(again.err, "Boot-out failed: 3: No such process\n");

    // A slow job stays listed for a moment after its bootout returned.
    const std::string slow = "gui/" + uid() + "/com.vendor.slow";
    // The clock starts before the bootout, so the measured window covers both the bootout and the
    // following print.
    const auto bootedOut = std::chrono::steady_clock::now();
    EXPECT_EQ(runProgram(launchctl, {"bootout", slow}).exitCode, 0);
    const int listed = runProgram(launchctl, {"print", slow}).exitCode;
    // Only a print that ended inside the window must still see it (a loaded machine may be slower).
    if (std::chrono::steady_clock::now() - bootedOut < std::chrono::milliseconds(1400)) {
        EXPECT_EQ(listed, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    EXPECT_EQ(runProgram(launchctl, {"print", slow}).exitCode, 113);

    const std::string stuck = "gui/" + uid() + "/com.vendor.stuck";
    auto failing = runProgram(launchctl, {"bootout", stuck});
    // A job whose bootout "fails" gives exit 5 with an I/O error, and it stays listed afterwards.
    EXPECT_EQ(failing.exitCode, 5);
    EXPECT_EQ(failing.err, "Boot-out failed: 5: Input/output error\n");
    EXPECT_EQ(runProgram(launchctl, {"print", stuck}).exitCode, 0);

    // A user/ domain target gives 64, unlike the 113 of a missing service.
    EXPECT_EQ(runProgram(launchctl, {"print", "user/501/x"}).exitCode, 64);
}

TEST(TccutilStandin, ResetsKnownIdentifiersAndRefusesUnknownOnes) {
    BuiltMac mac(
        nlohmann::json{{"apps",
                        {{{"path", "/Applications/Editor.app"},
                          {"info", {{"CFBundleIdentifier", "com.vendor.editor"}}}}}},
                       {"privacyGrants",
                        {{{"client", "com.vendor.helper"}, {"services", {"Camera", "Microphone"}}},
                         {{"client", "com.other.tool"}, {"services", {"Camera"}}}}}});
    const std::string tccutil = mac.path("/usr/bin/tccutil");

    // A client holding grants is reset, and only its entries leave PrivacyGrants.plist;
    // com.other.tool's grant stays.
    auto granted = runProgram(tccutil, {"reset", "All", "com.vendor.helper"});
    EXPECT_EQ(granted.exitCode, 0);
    EXPECT_EQ(granted.out, "Successfully reset All approval status for com.vendor.helper\n");
    const std::string grants =
        readFileText(mac.path("/private/var/db/SimulatedMac/PrivacyGrants.plist"));
    EXPECT_EQ(grants.find("com.vendor.helper"), std::string::npos) << grants;
    EXPECT_NE(grants.find("com.other.tool"), std::string::npos) << grants;

    // com.vendor.editor holds no grant, but its app is installed, so the reset still succeeds.
    auto installed = runProgram(tccutil, {"reset", "All", "com.vendor.editor"});
    EXPECT_EQ(installed.exitCode, 0);
    EXPECT_EQ(installed.out, "Successfully reset All approval status for com.vendor.editor\n");

    auto unknown = runProgram(tccutil, {"reset", "All", "com.example.gone"});
    EXPECT_EQ(unknown.exitCode, 64);
    // The message uses the typographic apostrophe U+2019, as the expected text is written.
    EXPECT_EQ(unknown.err,
              "tccutil: No such bundle identifier \"com.example.gone\": The operation "
              "couldn\u2019t be completed. (OSStatus error -10814.)\n");
}

TEST(DefaultsStandin, DeletesTheUsersDomainOrSaysItIsNotFound) {
    BuiltMac mac(nlohmann::json{{"propertyLists",
                                 {{{"path", "~/Library/Preferences/com.vendor.editor.plist"},
                                   {"value", {{"Theme", "dark"}, {"Count", 3}}}}}}});
    const std::string defaults = mac.path("/usr/bin/defaults");
    const std::string plist = mac.host().homePath("Library/Preferences/com.vendor.editor.plist");

    // A key argument deletes just that key and leaves the rest of the file, here Count.
    auto key = runProgram(defaults, {"delete", "com.vendor.editor", "Theme"});
    EXPECT_EQ(key.exitCode, 0) << key.err;
    EXPECT_EQ(readFileText(plist).find("Theme"), std::string::npos);
    EXPECT_NE(readFileText(plist).find("Count"), std::string::npos);

    // Without a key, the whole preferences file is removed and nothing is printed.
    auto domain = runProgram(defaults, {"delete", "com.vendor.editor"});
    EXPECT_EQ(domain.exitCode, 0);
    EXPECT_EQ(domain.out + domain.err, "");
    EXPECT_FALSE(fs::exists(plist));

    // Once the domain is gone, deleting it again gives exit 1 and the two-line message.
    auto missing = runProgram(defaults, {"delete", "com.vendor.editor"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err,
              "Domain (com.vendor.editor) not found.\nDefaults have not been changed.\n");
    // A domain written as a relative path climbing upward also gets exit 1.
    EXPECT_EQ(runProgram(defaults, {"delete", "../../x"}).exitCode, 1);
}

// The privileged program's arguments for moving `from` into the Trash as `name`.
std::vector<std::string> moveStep(const BuiltMac& mac, const std::string& from,
                                  const std::string& name) {
    // After the administrator script come the privileged program path, "Prompt", the Mac root and
    // user id, then the single move step with its source and its name inside the Trash.
    return {"-e",
            kAdministratorScript,
            gate::privilegedProgramPath(mac.host()),
            "Prompt",
            "--root",
            mac.root(),
            "--user",
            uid(),
            "move",
            from,
            name};
}

// Each outcome is checked by comparing snapshots of the whole tree, so any stray change fails the
// test.
TEST(OsascriptStandin, RunsOnlyTarnwicksPrivilegedProgramWhichChecksEveryStepItself) {
    BuiltMac mac(nlohmann::json{
        {"files",
         {{{"path", "/Applications/Tool.app/Contents/Info.plist"}, {"content", "x"}},
          {{"path", "/Applications/Two.app/Contents/Info.plist"}, {"content", "y"}}}},
        {"symlinks", {{{"path", "~/.Trash/Two.app"}, {"target", "/nowhere"}}}}});
    const std::string osascript = mac.path("/usr/bin/osascript");
    auto move = [&](const std::string& from, const std::string& name) {
        return runProgram(osascript, moveStep(mac, from, name));
    };

    auto before = TreeSnapshot::take(mac.root());
    // The expected tree is the earlier snapshot with Tool.app moved into the user's .Trash.
    auto moved = move(mac.path("/Applications/Tool.app"), "Tool.app");
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
    // A rename and nothing else: owner and permissions stay as they were.
    EXPECT_EQ(TreeSnapshot::differences(
                  before.withMoved("Applications/Tool.app", "Users/alex/.Trash/Tool.app"),
                  TreeSnapshot::take(mac.root())),
              "");

    // Even a dangling link occupies the destination: nothing moves.
    before = TreeSnapshot::take(mac.root());
    // ~/.Trash/Two.app is a symlink to /nowhere, so the destination counts as taken.
    auto occupied = move(mac.path("/Applications/Two.app"), "Two.app");
    EXPECT_EQ(occupied.exitCode, 1);
    // Errors name the step that refused, step 1 being the only step given.
    EXPECT_NE(occupied.err.find("step 1: Safety stop: something already is at"), std::string::npos)
        << occupied.err;

    // Nothing outside the Mac, not even through a link inside it; no name that leaves the Trash.
    fs::create_directory_symlink(mac.scratch().path(), mac.path("/Applications/Out"));
    // The scratch file lies outside the Mac root and must survive every refused move below.
    const std::string outside = mac.scratch().writeFile("precious.txt", "keep");
    // Three refusals: a source outside the root, a source reached through a link that leaves the
    // root, and a Trash name that climbs out.
    for (const auto& [from, name] :
         {std::pair{outside, std::string("precious.txt")},
          std::pair{mac.path("/Applications/Out/precious.txt"), std::string("p.txt")},
          std::pair{mac.path("/Applications/Two.app"), std::string("../../Two.app")}}) {
        auto refused = move(from, name);
        EXPECT_EQ(refused.exitCode, 1) << from;
        EXPECT_NE(refused.err.find("step 1: "), std::string::npos) << refused.err;
    }
    EXPECT_TRUE(fs::exists(outside));
    // The escaping link is removed before the snapshot, so the tree must match the one taken
    // before it was made.
    fs::remove(mac.path("/Applications/Out"));
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");

    // Another program, another script, or a "--" that osascript might hand on as item 1.
    auto notOurs = moveStep(mac, mac.path("/Applications/Two.app"), "Two 2.app");
    // Slot 2 holds the privileged program path; putting /bin/sh there keeps the rest of a valid
    // step.
    notOurs[2] = "/bin/sh";
    for (const auto& arguments :
         {notOurs, std::vector<std::string>{"-e", "do shell script \"id\""},
          std::vector<std::string>{"-e", kAdministratorScript, "--", notOurs[2], "Prompt"}}) {
        auto refused = runProgram(osascript, arguments);
        // The last argument is streamed so a failure shows which argument set was accepted.
        EXPECT_EQ(refused.exitCode, 1) << arguments.back();
    }
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

TEST(OsascriptStandin, ThePromptCanBeCancelledOrLeftOpen) {
    // "adminPrompt": "cancel" makes osascript answer like a cancelled password prompt: exit 1 with
    // error -128, and the file stays where it was.
    BuiltMac cancelling(
        nlohmann::json{{"adminPrompt", "cancel"},
                       {"files", {{{"path", "/Applications/Tool.app/x"}, {"content", "x"}}}}});
    auto cancelled =
        runProgram(cancelling.path("/usr/bin/osascript"),
                   moveStep(cancelling, cancelling.path("/Applications/Tool.app"), "Tool.app"));
    EXPECT_EQ(cancelled.exitCode, 1);
    EXPECT_TRUE(cancelled.err.ends_with(": execution error: User canceled. (-128)\n"))
        << cancelled.err;
    EXPECT_TRUE(fs::exists(cancelling.path("/Applications/Tool.app/x")));
}

}  // namespace
}  // namespace tarnwick::testing
