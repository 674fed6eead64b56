// What a person meets first: why an inspection failed, advice when the shell
// changed a path, help and version, columns that line up on screen, and JSON
// that names files whose names are not UTF-8.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "CliRun.h"
#include "SharedMacTest.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

// Builds one entry of a BuiltMac "apps" list: the bundle path plus the keys for its Info.plist.
json app(const std::string& path, json info) {
    return {{"path", path}, {"info", std::move(info)}};
}

// Parent folders are created first, so the file can be written deep inside a bundle that does not
// exist yet. Binary mode writes the content bytes unchanged.
void writeFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Wraps a body in the XML plist header and footer, so the cases below differ only in the body.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body +
           "\n</plist>\n";
}

// One Mac is built for all tests of this fixture. description() gives the one well-formed app, and
// prepare() then writes the damaged bundles directly on disk.
class CliGuidance : public SharedMacTest<CliGuidance> {
  public:
    static json description() {
        return {{"apps", json::array({app("/Applications/Base.app",
                                          {{"CFBundleIdentifier", "com.b.base"}})})}};
    }
    // Each bundle here serves one failure case: a dangling symlink, a plain file, malformed XML,
    // an array root, an integer identifier, an empty identifier, a folder where Info.plist should
    // be, a bundle with no Info.plist, and a plist with mode 0.
    static void prepare(const BuiltMac& m) {
        writeFile(m.path("/Applications/File.app"), "not a bundle");
        fs::create_symlink(m.path("/Applications/Gone-target.app"),
                           m.path("/Applications/Gone.app"));
        writeFile(m.path("/Applications/Broken.app/Contents/Info.plist"), "<plist><dict><key>x");
        writeFile(m.path("/Applications/List.app/Contents/Info.plist"), plist("<array/>"));
        writeFile(m.path("/Applications/Number.app/Contents/Info.plist"),
                  plist("<dict><key>CFBundleIdentifier</key><integer>7</integer></dict>"));
        writeFile(m.path("/Applications/Empty.app/Contents/Info.plist"),
                  plist("<dict><key>CFBundleIdentifier</key><string></string></dict>"));
        fs::create_directories(m.path("/Applications/Folder.app/Contents/Info.plist"));
        fs::create_directories(m.path("/Applications/Bare.app/Contents/MacOS"));
        // With mode 0 the plist can be read only by root, which is why the permission test runs as
        // an ordinary user.
        const std::string locked = m.path("/Applications/Locked.app/Contents/Info.plist");
        writeFile(locked, plist("<dict><key>CFBundleIdentifier</key><string>l.l</string></dict>"));
        ::chmod(locked.c_str(), 0);
    }

  protected:
    // Puts --root, the shared Mac's root and the inspect command in front, so tests pass only the
    // arguments that follow.
    static CliRun inspect(const std::vector<std::string>& arguments) {
        std::vector<std::string> full{"--root", mac_->root(), "inspect"};
        full.insert(full.end(), arguments.begin(), arguments.end());
        return runCli(full);
    }
};

// Every identity failure ends with this list of the three places that were searched.
const std::string kNoIdentity =
    " (checked Contents/Info.plist, WrappedBundle/Info.plist, and Info.plist)";

// Each case must exit with 1, print nothing on stdout, and print exactly two stderr lines: the
// description, then its cause.
TEST_F(CliGuidance, AFailedInspectionSaysWhyOnALineOfItsOwn) {
    struct Case {
        std::string app;
        std::string description;
        std::string cause;
    };
    // Bundles that exist but give no identifier share this description. Gone.app instead reads
    // "App not found", because the target of its symlink is missing.
    auto unreadable = [](const std::string& app) {
        return "Could not read CFBundleIdentifier from /Applications/" + app + kNoIdentity;
    };
    const Case cases[] = {
        {"Gone.app", "App not found: /Applications/Gone.app",
         "a symbolic link whose target does not exist"},
        {"File.app", unreadable("File.app"), "not a folder"},
        {"Bare.app", unreadable("Bare.app"), "Contents/Info.plist: No such file or directory"},
        {"Broken.app", unreadable("Broken.app"), "Contents/Info.plist: malformed property list"},
        {"List.app", unreadable("List.app"),
         "Contents/Info.plist: the property list is not a dictionary"},
        {"Number.app", unreadable("Number.app"),
         "CFBundleIdentifier in Contents/Info.plist is not a string"},
        {"Empty.app", unreadable("Empty.app"),
         "CFBundleIdentifier in Contents/Info.plist is empty"},
        {"Folder.app", unreadable("Folder.app"), "Contents/Info.plist: a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app);
        const CliRun run = inspect({"/Applications/" + c.app});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err,
                  "tarnwick-cli: " + c.description + "\ntarnwick-cli: cause: " + c.cause + "\n");
        EXPECT_EQ(run.out, "");
    }
}

// Root reads every file; the permission error shows for an ordinary user.
TEST_F(CliGuidance, APermissionErrorIsNamedAsSuch) {
    TARNWICK_REQUIRE(unprivilegedUserUnavailable());
    const std::string root = mac_->root();
    // The check runs as the unprivileged user and reports back a string. An empty string means it
    // passed; otherwise the string carries the exit code and stderr.
    auto outcome = runAsUnprivilegedUser([&]() -> std::string {
        const CliRun run = runCli({"--root", root, "inspect", "/Applications/Locked.app"});
        const std::string expected =
            "tarnwick-cli: Could not read CFBundleIdentifier from /Applications/Locked.app" +
            kNoIdentity + "\ntarnwick-cli: cause: Contents/Info.plist: Permission denied\n";
        if (run.exitCode != 1 || run.err != expected)
            return "exit " + std::to_string(run.exitCode) + ", stderr:\n" + run.err;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

// The shell turns an unquoted "~/…" into the invoking user's own home.
TEST_F(CliGuidance, AHomePathTheShellExpandedGetsAQuotingHint) {
    // HOME is restored right after the two runs, or unset again if it had been unset before, so
    // later tests see the environment as it was.
    const char* previous = std::getenv("HOME");
    const std::string saved = previous ? previous : "";
    ::setenv("HOME", "/home/tester", 1);
    // Only the path that starts with HOME's value, /home/tester, gets the hint. The same tail
    // under /Users/tester does not.
    const CliRun expanded = inspect({"/home/tester/Applications/My Tool.app"});
    const CliRun elsewhere = inspect({"/Users/tester/Applications/My Tool.app"});
    if (previous)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");

    EXPECT_EQ(expanded.exitCode, 1);
    EXPECT_EQ(
        expanded.err,
        "tarnwick-cli: App not found: /home/tester/Applications/My Tool.app\n"
        "tarnwick-cli: cause: No such file or directory\n"
        "tarnwick-cli: hint: the shell replaced ~ with your own home folder /home/tester; "
        "for the simulated Mac's home folder, quote the path: '~/Applications/My Tool.app'\n");
    EXPECT_EQ(elsewhere.exitCode, 1);
    EXPECT_THAT(elsewhere.err, ::testing::Not(HasSubstr("hint:")));
}

TEST_F(CliGuidance, TheRestOfAPathWithASpaceGetsAQuotingHint) {
    // The shell split the path into three words. The second word is reported as unexpected, and
    // the hint rejoins all three with spaces: "/Applications/My" + "Big" + "Tool.app" gives
    // '/Applications/My Big Tool.app'. The run exits with 2 on a single line.
    const CliRun run = inspect({"/Applications/My", "Big", "Tool.app"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(isOneLine(run.err)) << run.err;
    EXPECT_THAT(run.err, HasSubstr("inspect: unexpected argument 'Big'; if it is the rest of a "
                                   "path with a space, quote the whole path: "
                                   "'/Applications/My Big Tool.app'"));
    // A second path is not the rest of the first.
    EXPECT_THAT(inspect({"/Applications/A.app", "/Applications/B.app"}).err,
                ::testing::Not(HasSubstr("quote")));
}

TEST(CliHelpCommand, HelpAndVersionWorkAsPeopleExpect) {
    // The version line must be exactly three dot-separated numbers followed by one newline.
    const CliRun version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(
        std::regex_match(version.out, std::regex("tarnwick-cli [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;

    // "help" and "--help" must print the same text, and "help <command>" must print the same as
    // "<command> --help".
    const CliRun help = runCli({"help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, runCli({"--help"}).out);
    EXPECT_THAT(help.out, HasSubstr("\n  help       Show this help"));
    EXPECT_THAT(help.out, HasSubstr("\n  --version"));
    for (const char* command : {"apps", "inspect"}) {
        const CliRun commandHelp = runCli({"help", command});
        EXPECT_EQ(commandHelp.exitCode, 0) << command;
        EXPECT_EQ(commandHelp.out, runCli({command, "--help"}).out) << command;
    }
    // Help for an unknown command, or for two commands at once, is a usage error with a one-line
    // message.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"help", "remove"}, {"help", "apps", "inspect"}}) {
        const CliRun run = runCli(wrong);
        EXPECT_EQ(run.exitCode, 2) << wrong.back();
        EXPECT_TRUE(isOneLine(run.err)) << run.err;
    }
}

// Columns line up as the terminal shows them, not by bytes.
TEST(CliAppsTable, PadsByDisplayWidth) {
    // columns is the width on screen, not the byte count. The combining accent adds none (e,
    // U+0301, "clair" gives 6). Each CJK character takes two (2×2 + 6 gives 10). The emoji takes
    // two (7 + 2 gives 9).
    struct Name {
        std::string text;
        std::size_t columns;
    };
    const std::vector<Name> names = {{"\xC3\x85ngstr\xC3\xB6m", 8},  // Ångström
                                     {"e\xCC\x81"
                                      "clair",
                                      6},                                     // é decomposed
                                     {"\xE6\x9D\xB1\xE4\xBA\xAC Notes", 10},  // 東京 Notes
                                     {"Launch \xF0\x9F\x9A\x80", 9}};         // Launch 🚀
    json apps = json::array();
    for (std::size_t i = 0; i < names.size(); ++i)
        apps.push_back(app("/Applications/" + names[i].text + ".app",
                           {{"CFBundleIdentifier", "com.w.app" + std::to_string(i)},
                            {"CFBundleShortVersionString", "1." + std::to_string(i)}}));
    const BuiltMac mac(json{{"apps", apps}});
    const CliRun run = runCli({"--root", mac.root(), "apps"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The widest name is 10 columns, and two spaces follow it. For Ångström, 8 columns, that
        // means 10 − 8 + 2 = 4 spaces before "1.0". Padding by bytes would give fewer spaces for
        // its 10 bytes.
        const std::string row =
            names[i].text + std::string(10 - names[i].columns + 2, ' ') + "1." + std::to_string(i);
        // The leading newline pins the row to the start of a line, and the trailing space marks
        // the end of the version column.
        EXPECT_THAT(run.out, HasSubstr("\n" + row + " ")) << names[i].text << "\n" << run.out;
    }
}

// Names with bytes that are not UTF-8 stay distinct and recoverable.
TEST(CliJson, BytesThatAreNotUtf8AreEscapedLosslessly) {
    const BuiltMac mac(json{{"apps", json::array({app("/Applications/Base.app",
                                                      {{"CFBundleIdentifier", "com.b.b"}})})}});
    const std::string base = mac.path("/Applications/Base.app");
    // These copies of Base.app are named with the single bytes 0xE9 and 0xFF, neither of which is
    // valid UTF-8 on its own.
    fs::copy(base, mac.path("/Applications/Caf\xE9.app"), fs::copy_options::recursive);
    fs::copy(base, mac.path("/Applications/Caf\xFF.app"), fs::copy_options::recursive);

    const CliRun run = runCli({"--root", mac.root(), "apps", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("\"path\": \"" + mac.root() + "/Applications/Caf\\udce9.app\""));
    EXPECT_THAT(run.out, HasSubstr("\"path\": \"" + mac.root() + "/Applications/Caf\\udcff.app\""));
    // A replacement character would make the two names identical and lose their bytes.
    EXPECT_THAT(run.out, ::testing::Not(HasSubstr("\xEF\xBF\xBD")));  // no U+FFFD
    // Valid UTF-8 and control characters keep their usual JSON form.
    EXPECT_THAT(run.out, HasSubstr("\"path\": \"" + base + "\""));
}

}  // namespace
}  // namespace tarnwick::testing
