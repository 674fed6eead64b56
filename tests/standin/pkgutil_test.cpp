/*
 * Checks the simulated pkgutil, run as a separate program inside a built Mac, against answers
 * captured from real runs: file ownership, package details, listings, forgetting receipts and
 * usage errors. Each fixture builds a fresh Mac from inline JSON in SetUp, because some tests
 * delete receipts that other tests need. One fixture keeps every receipt on the system volume "/";
 * the other adds a per-user receipt on the home volume "~", which only a --volume naming the home
 * reaches. A last test feeds damaged, blocking and linked receipt files plus newline-laden
 * arguments, and expects no crash and no injected output lines.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ChildProcessTest.h"
#include "StandinTestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tarnwick::testing {
namespace {

// Receipts shaped after the captured ones: an application in /Applications,
// a tool with an empty install location, an Apple package installed at "/".
class Pkgutil : public ::testing::Test {
  protected:
    // Rebuilt for every test, since ForgetsOnlyAsRoot deletes a receipt and a shared Mac would
    // leave the other tests without it.
    void SetUp() override {
        mac_ = std::make_unique<BuiltMac>(json::parse(R"({
          "apps": [{"path": "/Applications/EnUES.app",
                    "info": {"CFBundleIdentifier": "com.mygreatcompany.EnUES", "CFBundleExecutable": "EnUES"}}],
          "files": [{"path": "/usr/local/bin/desktoppr", "content": "#!/bin/sh\n", "mode": "0755"}],
          "receipts": [
            {"id": "com.mygreatcompany.pkg.EnUES", "version": "1.0", "installTime": "2023-07-07T02:31:23Z",
             "files": ["/Applications/EnUES.app"]},
            {"id": "com.scriptingosx.desktoppr", "version": "0.5-218", "installTime": "2024-07-08T06:57:56Z",
             "files": ["/usr/local/bin/desktoppr"]},
            {"id": "com.apple.pkg.CLTools_Executables", "version": "14.3.1.0.1.1683849156", "location": "/",
             "installTime": "2023-06-29T04:10:57Z", "files": ["/Library/Developer/CommandLineTools"]}]})"));
    }

    // Runs the tool found at usr/sbin/pkgutil under the built Mac, with the arguments unchanged.
    ProgramRun pkgutil(const std::vector<std::string>& arguments) const {
        return runProgram(*mac_ / "usr/sbin/pkgutil", arguments);
    }
    // On-disk path of a file in the system receipt folder, used to check that forget removes both
    // the plist and the bom.
    std::string receipt(const std::string& name) const {
        return *mac_ / ("private/var/db/receipts/" + name);
    }

    std::unique_ptr<BuiltMac> mac_;
};

TEST_F(Pkgutil, FileInfoAnswersAsTheCaptureForEveryFileOfTheBundle) {
    // The mode line is the octal st_mode including the file-type bits, so a directory shows 40755
    // and a regular file 100644.
    const std::string captured =
        "\nvolume: /\npath: /Applications/EnUES.app\n\npkgid: com.mygreatcompany.pkg.EnUES\n"
        "pkg-version: 1.0\ninstall-time: 1688697083\nuid: 0\ngid: 80\nmode: 40755\n";
    // The on-disk path of the simulated Mac and the Mac's own path name the same file.
    for (const auto& path :
         {mac_->path("/Applications/EnUES.app"), mac_->path("/Applications/EnUES.app/"),
          std::string("/Applications/EnUES.app")}) {
        // All three spellings, trailing slash included, must give byte-identical output, so each
        // must resolve to the same Mac-side path before receipts are consulted.
        auto run = pkgutil({"--file-info", path});
        EXPECT_EQ(run.exitCode, 0) << path;
        EXPECT_EQ(run.out, captured) << path;
        EXPECT_EQ(run.err, "");
    }
    // A file inside the bundle belongs to the package that installed the bundle, although the
    // receipt lists only the bundle's own path.
    auto infoPlist =
        pkgutil({"--file-info", mac_->path("/Applications/EnUES.app/Contents/Info.plist")});
    EXPECT_NE(infoPlist.out.find("pkgid: com.mygreatcompany.pkg.EnUES\n"), std::string::npos);
    EXPECT_NE(infoPlist.out.find("mode: 100644\n"), std::string::npos);

    // No receipt: only the volume and the path, and still success.
    auto none = pkgutil({"--file-info", mac_->path("/Applications/Other.app")});
    // An unowned file is not an error: status 0 with only the volume and path lines.
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "\nvolume: /\npath: /Applications/Other.app\n");
}

TEST_F(Pkgutil, PackageInfoAnswersAsTheCaptures) {
    // The tool's empty install location prints as a bare "location:" with nothing after the colon.
    const std::string desktoppr =
        "package-id: com.scriptingosx.desktoppr\nversion: 0.5-218\nvolume: /\nlocation:\n"
        "install-time: 1720421876\n";
    // The id as a separate argument, joined with '=', and the --info alias must all answer alike.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--pkg-info", "com.scriptingosx.desktoppr"},
                                               {"--pkg-info=com.scriptingosx.desktoppr"},
                                               {"--info", "com.scriptingosx.desktoppr"}}) {
        auto run = pkgutil(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments[0];
        EXPECT_EQ(run.out, desktoppr) << arguments[0];
    }
    EXPECT_EQ(pkgutil({"--pkg-info=com.apple.pkg.CLTools_Executables"}).out,
              "package-id: com.apple.pkg.CLTools_Executables\nversion: 14.3.1.0.1.1683849156\n"
              "volume: /\nlocation: /\ninstall-time: 1688011857\n");

    // An unknown package exits 1, prints nothing on stdout and names the searched volume in the
    // error.
    auto unknown = pkgutil({"--pkg-info", "com.example.gone"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "No receipt for 'com.example.gone' found at '/'.\n");
}

TEST_F(Pkgutil, ListsPackagesInInstallOrderAndByPattern) {
    // The expected order matches the receipts' installTime values, earliest first, which differs
    // from their order in the description.
    auto all = pkgutil({"--pkgs"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.out,
              "com.apple.pkg.CLTools_Executables\ncom.mygreatcompany.pkg.EnUES\n"
              "com.scriptingosx.desktoppr\n");
    // The argument after '=' is a wildcard pattern over package ids; a bare --pkgs lists
    // everything.
    EXPECT_EQ(pkgutil({"--pkgs=com.scriptingosx.*"}).out, "com.scriptingosx.desktoppr\n");
    EXPECT_EQ(pkgutil({"--packages"}).out, all.out);
    // Another volume holds no receipts here.
    EXPECT_EQ(pkgutil({"--volume", "/Volumes/Data", "--pkgs"}).out, "");
    // Files are listed relative to the volume root with no leading slash, each ancestor directory
    // listed before what it contains.
    EXPECT_EQ(pkgutil({"--files", "com.scriptingosx.desktoppr"}).out,
              "usr\nusr/local\nusr/local/bin\nusr/local/bin/desktoppr\n");
}

TEST_F(Pkgutil, ForgetsOnlyAsRoot) {
    TARNWICK_REQUIRE(unprivilegedUserUnavailable());
    // The receipt paths are fixed first because the plist must survive the refused attempt and
    // vanish after the allowed one.
    const std::string plist = receipt("com.scriptingosx.desktoppr.plist");
    const std::string bom = receipt("com.scriptingosx.desktoppr.bom");
    const std::string tool = *mac_ / "usr/sbin/pkgutil";
    // The lambda runs as an unprivileged user and returns an empty string on success or what
    // differed otherwise; the refused forget must exit 1 with the root message.
    auto outcome = runAsUnprivilegedUser([&]() -> std::string {
        auto run = runProgram(tool, {"--forget", "com.scriptingosx.desktoppr"});
        if (run.exitCode != 1) return "exit " + std::to_string(run.exitCode) + ": " + run.out;
        if (run.err != "Must be run as root.\n") return "stderr: " + run.err;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
    EXPECT_TRUE(fs::exists(plist));

    // Run without dropping privileges, forget removes both the plist and the bom, and the package
    // is unknown afterward.
    auto forgot = pkgutil({"--forget", "com.scriptingosx.desktoppr"});
    EXPECT_EQ(forgot.exitCode, 0);
    EXPECT_EQ(forgot.out, "Forgot package 'com.scriptingosx.desktoppr' on '/'.\n");
    EXPECT_FALSE(fs::exists(plist));
    EXPECT_FALSE(fs::exists(bom));
    EXPECT_EQ(pkgutil({"--pkg-info", "com.scriptingosx.desktoppr"}).exitCode, 1);

    // Forgetting twice fails like any unknown package, and the other package's receipt is left in
    // place.
    auto again = pkgutil({"--forget", "com.scriptingosx.desktoppr"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "No receipt for 'com.scriptingosx.desktoppr' found at '/'.\n");
    EXPECT_TRUE(fs::exists(receipt("com.mygreatcompany.pkg.EnUES.plist")));
}

TEST_F(Pkgutil, AnswersUnknownArgumentsWithItsUsage) {
    // No arguments, an unknown flag, --pkg-info without its id and a bare word all print the usage
    // on stderr with status 1; only --help prints it on stdout with status 0.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{}, {"--bogus"}, {"--pkg-info"}, {"list"}}) {
        auto run = pkgutil(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Usage: pkgutil [OPTIONS] [COMMANDS] ..."), std::string::npos)
            << run.err;
    }
    auto help = pkgutil({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: pkgutil", 0), 0u);
}

// A package installed "for me only" keeps its receipt in the home, on the
// volume "~" (the capture pkgutil-forget-unknown-and-home-volume-note).
class PkgutilHomeVolume : public ::testing::Test {
  protected:
    void SetUp() override {
        // The second receipt gives no volume, version or install time, so it sits on "/"; the home
        // receipt gives no version, which is why 1.0 is expected below.
        mac_ = std::make_unique<BuiltMac>(json::parse(R"({
          "user": "alex",
          "apps": [{"path": "~/Applications/Vibe.app",
                    "info": {"CFBundleIdentifier": "io.github.lee5783.vibe", "CFBundleExecutable": "Vibe"}}],
          "receipts": [
            {"id": "io.github.lee5783.synesthesia-vibe-obs", "volume": "~", "location": "Applications",
             "installTime": "2024-07-08T06:57:56Z", "files": ["~/Applications/Vibe.app"]},
            {"id": "com.scriptingosx.desktoppr", "files": ["/usr/local/bin/desktoppr"]}]})"));
    }
    ProgramRun pkgutil(const std::vector<std::string>& arguments) const {
        return runProgram(*mac_ / "usr/sbin/pkgutil", arguments);
    }
    // On-disk path of a receipt in Library/Receipts of the built Mac's home.
    std::string homeReceipt(const std::string& name) const {
        return mac_->host().homePath("Library/Receipts/" + name);
    }
    const std::string id_ = "io.github.lee5783.synesthesia-vibe-obs";
    std::unique_ptr<BuiltMac> mac_;
};

TEST_F(PkgutilHomeVolume, ListsAndDescribesTheHomeReceiptsOnlyOnTheHomeVolume) {
    EXPECT_TRUE(fs::exists(homeReceipt(id_ + ".plist")));
    EXPECT_TRUE(fs::exists(homeReceipt(id_ + ".bom")));
    // Without --volume only "/" is searched, so the home receipt is left out.
    EXPECT_EQ(pkgutil({"--pkgs"}).out, "com.scriptingosx.desktoppr\n");
    // The home named as the shell leaves it, as the Mac's path and as the on-disk path.
    for (const std::string& home : {std::string("~"), std::string("/Users/alex"), mac_->host().home,
                                    mac_->host().home + "/"}) {
        // Every spelling of the home must select the "~" volume and list only its receipt.
        auto list = pkgutil({"--volume", home, "--pkgs"});
        EXPECT_EQ(list.exitCode, 0) << home;
        EXPECT_EQ(list.out, id_ + "\n") << home;
        // The volume prints as "~" whichever spelling selected it.
        EXPECT_EQ(pkgutil({"--volume=" + home, "--pkg-info", id_}).out,
                  "package-id: " + id_ +
                      "\nversion: 1.0\nvolume: ~\nlocation: Applications\n"
                      "install-time: 1720421876\n")
            << home;
    }
    // Files are named relative to the install location in the home.
    const std::string files = pkgutil({"--volume", "/Users/alex", "--files", id_}).out;
    // Paths start below the install location "Applications", so the bundle appears by its own
    // name, and its contents go down to the executable named by CFBundleExecutable.
    EXPECT_EQ(files.rfind("Vibe.app\nVibe.app/Contents\n", 0), 0u) << files;
    EXPECT_NE(files.find("\nVibe.app/Contents/MacOS/Vibe\n"), std::string::npos) << files;
    auto info =
        pkgutil({"--volume", "/Users/alex", "--file-info", "/Users/alex/Applications/Vibe.app"});
    // On the home volume, file-info reports volume "~" but keeps the full Mac path of the file.
    EXPECT_NE(info.out.find("volume: ~\npath: /Users/alex/Applications/Vibe.app\n\npkgid: " + id_),
              std::string::npos)
        << info.out;

    // Asked on "/", the home's receipt is unknown, as on a real Mac.
    auto onRoot = pkgutil({"--pkg-info", id_});
    EXPECT_EQ(onRoot.exitCode, 1);
    EXPECT_EQ(onRoot.err, "No receipt for '" + id_ + "' found at '/'.\n");
    // The system receipt is just as unknown on the home volume, and the error names "~".
    auto unknown = pkgutil({"--volume", "/Users/alex", "--pkg-info", "com.scriptingosx.desktoppr"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "No receipt for 'com.scriptingosx.desktoppr' found at '~'.\n");
}

TEST_F(PkgutilHomeVolume, TheUserForgetsAHomeReceiptWithoutRoot) {
    TARNWICK_REQUIRE(unprivilegedUserUnavailable());
    // The user owns the receipts of the home; "nobody" stands in for the user.
    ASSERT_EQ(::chown(mac_->host().homePath("Library/Receipts").c_str(), 65534, 65534), 0);
    const std::string tool = *mac_ / "usr/sbin/pkgutil";
    const std::string id = id_;
    // Three steps in order: forget on "/" is refused without root, forgetting the home id without
    // --volume searches "/" and finds nothing, and with --volume it succeeds and reports "~".
    auto outcome = runAsUnprivilegedUser([&]() -> std::string {
        auto system = runProgram(tool, {"--forget", "com.scriptingosx.desktoppr"});
        if (system.exitCode != 1 || system.err != "Must be run as root.\n")
            return "forgot on '/' without root: " + system.out + system.err;
        auto wrongVolume = runProgram(tool, {"--forget", id});
        if (wrongVolume.exitCode != 1 ||
            wrongVolume.err != "No receipt for '" + id + "' found at '/'.\n")
            return "on '/': " + wrongVolume.err;
        auto run = runProgram(tool, {"--volume", "/Users/alex", "--forget", id});
        if (run.exitCode != 0) return "exit " + std::to_string(run.exitCode) + ": " + run.err;
        if (run.out != "Forgot package '" + id + "' on '~'.\n") return "stdout: " + run.out;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
    // Both home receipt files are gone while the system receipt survives, and the home volume then
    // lists nothing.
    EXPECT_FALSE(fs::exists(homeReceipt(id_ + ".plist")));
    EXPECT_FALSE(fs::exists(homeReceipt(id_ + ".bom")));
    EXPECT_TRUE(
        fs::exists(mac_->path("/private/var/db/receipts/com.scriptingosx.desktoppr.plist")));
    EXPECT_EQ(pkgutil({"--volume", "~", "--pkgs"}).out, "");
}

// Damaged receipts are no receipts, and neither a receipt nor an argument can
// add lines of its own to the answer.
TEST(PkgutilHostileState, NeverCrashesOrForgesLines) {
    // The listing must leave out a plist that does not parse, a bom of malformed lines, a plist
    // whose PackageIdentifier differs from its file name, one whose value is an array, and one
    // whose identifier holds a newline; the bom of com.example.a mixes garbage with one valid
    // line.
    BuiltMac mac(json::parse(R"({
      "apps": [{"path": "/Applications/A.app"}],
      "receipts": [{"id": "com.example.a", "files": ["/Applications/A.app"]}],
      "files": [
        {"path": "/private/var/db/receipts/com.example.junk.plist", "content": "not a property list"},
        {"path": "/private/var/db/receipts/com.example.junk.bom", "content": "\t\t\n./x\tzz\t0/0\n"},
        {"path": "/private/var/db/receipts/com.example.a.bom",
         "content": "garbage\n./Applications/A.app\t40755\t0/80\n./Applications/A.app\tbad\n"}],
      "propertyLists": [
        {"path": "/private/var/db/receipts/com.example.other.plist", "value": {"PackageIdentifier": "com.example.else"}},
        {"path": "/private/var/db/receipts/x\npkgid: forged.plist", "value": {"PackageIdentifier": "x\npkgid: forged"}},
        {"path": "/private/var/db/receipts/com.example.list.plist", "value": ["not", "a", "dictionary"]}]})"));
    // Neither a pipe (which would block a reader) nor a link to a file elsewhere is a receipt.
    ASSERT_EQ(::mkfifo(mac.path("/private/var/db/receipts/com.example.pipe.plist").c_str(), 0644),
              0);
    // The linked receipt is a well-formed plist placed outside the receipt folder, so only its
    // being a link keeps it out.
    TempDir elsewhere;
    const std::string outside =
        elsewhere.writeFile("r.plist",
                            "<plist><dict><key>PackageIdentifier</key><string>com.example.link</"
                            "string></dict></plist>");
    fs::create_symlink(outside, mac.path("/private/var/db/receipts/com.example.link.plist"));
    const std::string tool = mac / "usr/sbin/pkgutil";
    auto pkgs = runProgram(tool, {"--pkgs"});
    EXPECT_EQ(pkgs.exitCode, 0);
    // Only the intact receipt survives all of the above.
    EXPECT_EQ(pkgs.out, "com.example.a\n");

    // A newline in an argument comes back as the octal escape \012, so it cannot begin a forged
    // pkgid line.
    auto info = runProgram(tool, {"--file-info", "/Applications/A.app\npkgid: forged"});
    EXPECT_EQ(info.out, "\nvolume: /\npath: /Applications/A.app\\012pkgid: forged\n");
    // The single valid line in the garbled bom still ties the bundle to its package.
    auto owned = runProgram(tool, {"--file-info", mac.path("/Applications/A.app")});
    EXPECT_NE(owned.out.find("pkgid: com.example.a\n"), std::string::npos) << owned.out;

    auto forgedName = runProgram(tool, {"--pkg-info", "x\npkgid: forged"});
    EXPECT_EQ(forgedName.exitCode, 1);
    EXPECT_EQ(forgedName.err, "No receipt for 'x\\012pkgid: forged' found at '/'.\n");
}

}  // namespace
}  // namespace tarnwick::testing
