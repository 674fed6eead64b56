// inspect, plan and uninstall name an application by its path, its name or
// its bundle identifier.

#include <gtest/gtest.h>

#include "BuiltMac.h"
#include "CliRun.h"
#include "SharedMacTest.h"

namespace tarnwick::testing {
namespace {

using nlohmann::json;

// The smallest app description: a bundle at path whose info holds only its identifier.
json app(const std::string& path, const std::string& bundleID) {
    return {{"path", path}, {"info", {{"CFBundleIdentifier", bundleID}}}};
}

class CliAppNames : public SharedMacTest<CliAppNames> {
  public:
    // Two bundles are both named Notes, one in /Applications and one in the home's Applications
    // folder, with different identifiers. That makes "notes" ambiguous, while Quill is unique.
    static json description() {
        return {{"apps", json::array({app("/Applications/Quill.app", "com.quill.quill"),
                                      app("/Applications/Notes.app", "com.a.notes"),
                                      app("~/Applications/Notes.app", "com.b.notes")})}};
    }

  protected:
    // Puts "--root" and the shared Mac's root before the command, so every run acts on the
    // simulated Mac.
    static CliRun run(const std::vector<std::string>& command) {
        std::vector<std::string> arguments{"--root", mac_->root()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return runCli(arguments);
    }
};

TEST_F(CliAppNames, ANameOrIdentifierNamesTheApplication) {
    const std::string quill = mac_->path("/Applications/Quill.app");
    // Covers the name with and without ".app", in any letter case, the identifier in changed case,
    // and the macOS path. All of them must resolve to the same on-disk appPath.
    for (const char* name : {"Quill", "quill", "Quill.app", "com.quill.quill", "COM.Quill.quill",
                             "/Applications/Quill.app"}) {
        SCOPED_TRACE(name);
        const CliRun inspected = run({"inspect", name, "--json"});
        ASSERT_EQ(inspected.exitCode, 0) << inspected.err;
        EXPECT_EQ(inspected.json()["appPath"], quill);
        const CliRun planned = run({"plan", name, "--json"});
        ASSERT_EQ(planned.exitCode, 0) << planned.err;
        EXPECT_EQ(planned.json()["inspection"]["appPath"], quill);
        const CliRun dry = run({"uninstall", name, "--dry-run"});
        EXPECT_EQ(dry.exitCode, 0) << dry.err;
        // A dry-run uninstall opens with the name and the identifier.
        EXPECT_TRUE(dry.out.starts_with("Quill (com.quill.quill)\n")) << dry.out;
    }
}

TEST_F(CliAppNames, AnAmbiguousOrUnknownNameIsAUsageErrorThatSaysWhy) {
    const struct {
        const char* name;
        std::string error;
    } cases[] = {
        {"notes",
         "'notes' names 2 applications: /Applications/Notes.app (com.a.notes), "
         "/Users/alex/Applications/Notes.app (com.b.notes); give the path of the one you mean"},
        {"Inkwell",
         "no installed application is named or identified as 'Inkwell'; run 'tarnwick-cli apps' "
         "to list them, or give the path of an .app bundle"},
    };
    // Each case runs under all three commands. Each run must exit 2, print nothing on standard
    // output, and print the command's name between the program prefix and the reason.
    for (const auto& c : cases)
        for (const char* command : {"inspect", "plan", "uninstall"}) {
            SCOPED_TRACE(std::string(command) + " " + c.name);
            const CliRun failed = run({command, c.name});
            EXPECT_EQ(failed.exitCode, 2);
            // The home copy appears in the message with its expanded macOS home path, not the
            // on-disk path under the root.
            EXPECT_EQ(failed.err, "tarnwick-cli: " + std::string(command) + ": " + c.error + "\n");
            EXPECT_EQ(failed.out, "");
        }
}

}  // namespace
}  // namespace tarnwick::testing
