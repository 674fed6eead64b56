// The stand-ins the uninstall runs: launchctl, tccutil, defaults, osascript,
// answering as the real tools do in the captures.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "StandinTestSupport.h"
#include "TreeSnapshot.h"
#include "core/remover/TrashMover.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

// The script the remover runs, as the stand-in recognises it.
const std::string kMoveScript(SafetyRemover::kAdminMoveScript);

std::string uid() {
    return std::to_string(::getuid());
}

TEST(LaunchctlStandin, PrintsLoadedJobsAndAnswersLikeAMacForOthers) {
    BuiltMac mac(nlohmann::json{
        {"launchJobs",
         {{{"label", "com.vendor.agent"}, {"program", "/Applications/V.app/Contents/MacOS/agent"}, {"loaded", true}},
          {{"label", "com.vendor.slow"}, {"loaded", true}, {"bootout", "slow"}},
          {{"label", "com.vendor.stuck"}, {"loaded", true}, {"bootout", "fails"}},
          {{"label", "com.vendor.daemon"}, {"scope", "daemons"}, {"loaded", true}}}}});
    const std::string launchctl = mac.path("/bin/launchctl");
    const std::string target = "gui/" + uid() + "/com.vendor.agent";

    auto loaded = runProgram(launchctl, {"print", target});
    EXPECT_EQ(loaded.exitCode, 0);
    EXPECT_EQ(loaded.out.rfind(target + " = {\n\tactive count = 1\n", 0), 0u) << loaded.out;
    EXPECT_EQ(loaded.err, "");

    auto otherUser = runProgram(launchctl, {"print", "gui/4242/com.vendor.agent"});
    EXPECT_EQ(otherUser.exitCode, 113);
    EXPECT_EQ(runProgram(launchctl, {"print", "system/com.vendor.daemon"}).exitCode, 0);
    EXPECT_EQ(runProgram(launchctl, {"print", "gui/" + uid() + "/com.vendor.daemon"}).exitCode, 113);

    auto bootout = runProgram(launchctl, {"bootout", target});
    EXPECT_EQ(bootout.exitCode, 0);
    EXPECT_EQ(bootout.out + bootout.err, "");
    auto gone = runProgram(launchctl, {"print", target});
    EXPECT_EQ(gone.exitCode, 113);
    EXPECT_EQ(gone.out, "");
    EXPECT_EQ(gone.err, "Bad request.\nCould not find service \"com.vendor.agent\" in domain for user gui: " +
                            uid() + "\n");
    auto again = runProgram(launchctl, {"bootout", target});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_EQ(again.err, "Boot-out failed: 3: No such process\n");

    // A slow job stays listed for a moment after its bootout returned.
    const std::string slow = "gui/" + uid() + "/com.vendor.slow";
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
    EXPECT_EQ(failing.exitCode, 5);
    EXPECT_EQ(failing.err, "Boot-out failed: 5: Input/output error\n");
    EXPECT_EQ(runProgram(launchctl, {"print", stuck}).exitCode, 0);

    EXPECT_EQ(runProgram(launchctl, {"print", "user/501/x"}).exitCode, 64);
}

TEST(TccutilStandin, ResetsKnownIdentifiersAndRefusesUnknownOnes) {
    BuiltMac mac(nlohmann::json{{"apps", {{{"path", "/Applications/Editor.app"},
                             {"info", {{"CFBundleIdentifier", "com.vendor.editor"}}}}}},
                  {"privacyGrants",
                   {{{"client", "com.vendor.helper"}, {"services", {"Camera", "Microphone"}}},
                    {{"client", "com.other.tool"}, {"services", {"Camera"}}}}}});
    const std::string tccutil = mac.path("/usr/bin/tccutil");

    auto granted = runProgram(tccutil, {"reset", "All", "com.vendor.helper"});
    EXPECT_EQ(granted.exitCode, 0);
    EXPECT_EQ(granted.out, "Successfully reset All approval status for com.vendor.helper\n");
    const std::string grants = readFileText(mac.path("/private/var/db/SimulatedMac/PrivacyGrants.plist"));
    EXPECT_EQ(grants.find("com.vendor.helper"), std::string::npos) << grants;
    EXPECT_NE(grants.find("com.other.tool"), std::string::npos) << grants;

    auto installed = runProgram(tccutil, {"reset", "All", "com.vendor.editor"});
    EXPECT_EQ(installed.exitCode, 0);
    EXPECT_EQ(installed.out, "Successfully reset All approval status for com.vendor.editor\n");

    auto unknown = runProgram(tccutil, {"reset", "All", "com.example.gone"});
    EXPECT_EQ(unknown.exitCode, 64);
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

    auto key = runProgram(defaults, {"delete", "com.vendor.editor", "Theme"});
    EXPECT_EQ(key.exitCode, 0) << key.err;
    EXPECT_EQ(readFileText(plist).find("Theme"), std::string::npos);
    EXPECT_NE(readFileText(plist).find("Count"), std::string::npos);

    auto domain = runProgram(defaults, {"delete", "com.vendor.editor"});
    EXPECT_EQ(domain.exitCode, 0);
    EXPECT_EQ(domain.out + domain.err, "");
    EXPECT_FALSE(fs::exists(plist));

    auto missing = runProgram(defaults, {"delete", "com.vendor.editor"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Domain (com.vendor.editor) not found.\nDefaults have not been changed.\n");
    EXPECT_EQ(runProgram(defaults, {"delete", "../../x"}).exitCode, 1);
}

TEST(OsascriptStandin, PerformsTheMoveScriptAsItsShellCommandWould) {
    BuiltMac mac(nlohmann::json{{"files", {{{"path", "/Applications/Tool.app/Contents/Info.plist"}, {"content", "x"}},
                             {{"path", "/Applications/Two.app/Contents/Info.plist"}, {"content", "y"}}}},
                  {"symlinks", {{{"path", "~/.Trash/Two.app"}, {"target", "/nowhere"}}}}});
    const std::string osascript = mac.path("/usr/bin/osascript");
    const std::string trash = mac.host().homePath(".Trash");
    auto move = [&](const std::string& from, const std::string& to) {
        return runProgram(osascript, {"-e", kMoveScript, "--", from, to, "65534:65534", "Prompt"});
    };

    auto moved = move(mac.path("/Applications/Tool.app"), trash + "/Tool.app");
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_TRUE(fs::exists(trash + "/Tool.app/Contents/Info.plist"));
    struct stat owner {};
    ::lstat((trash + "/Tool.app/Contents/Info.plist").c_str(), &owner);
    EXPECT_EQ(owner.st_uid, 65534u);  // chown -Rh handed it to the user

    // Even a dangling link occupies the destination: status 17, nothing moves.
    const auto before = TreeSnapshot::take(mac.root());
    auto occupied = move(mac.path("/Applications/Two.app"), trash + "/Two.app");
    EXPECT_EQ(occupied.exitCode, 1);
    EXPECT_TRUE(occupied.err.ends_with(
        ": execution error: The command exited with a non-zero status. (17)\n"))
        << occupied.err;
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");

    // Nothing outside the Mac, not even through a link inside it.
    fs::create_directory_symlink(mac.scratch().path(), mac.path("/Applications/Out"));
    const std::string outside = mac.scratch().writeFile("precious.txt", "keep");
    for (const auto& [from, to] :
         {std::pair{outside, trash + "/precious.txt"},
          std::pair{mac.path("/Applications/Out/precious.txt"), trash + "/p.txt"},
          std::pair{mac.path("/Applications/Two.app"), mac.scratch() / "Two.app"}}) {
        auto refused = move(from, to);
        EXPECT_EQ(refused.exitCode, 1) << from;
        EXPECT_NE(refused.err.find("refusing a path outside the Mac"), std::string::npos)
            << refused.err;
    }
    EXPECT_TRUE(fs::exists(outside));

    auto unknown = runProgram(osascript, {"-e", "do shell script \"id\"", "--"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("execution error"), std::string::npos);
}

TEST(OsascriptStandin, ThePromptCanBeCancelledOrLeftOpen) {
    BuiltMac cancelling(nlohmann::json{{"adminPrompt", "cancel"},
                         {"files", {{{"path", "/Applications/Tool.app/x"}, {"content", "x"}}}}});
    const std::string trash = cancelling.host().homePath(".Trash");
    auto cancelled = runProgram(cancelling.path("/usr/bin/osascript"),
                                {"-e", kMoveScript, "--", cancelling.path("/Applications/Tool.app"),
                                 trash + "/Tool.app", "0:0", "Prompt"});
    EXPECT_EQ(cancelled.exitCode, 1);
    EXPECT_TRUE(cancelled.err.ends_with(": execution error: User canceled. (-128)\n"))
        << cancelled.err;
    EXPECT_TRUE(fs::exists(cancelling.path("/Applications/Tool.app/x")));
}

}  // namespace
}  // namespace tarnwick::testing
