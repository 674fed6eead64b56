/*
 * Drives the tarnwick-simmac command in-process and checks its exit codes, messages and output.
 * The command runs on argument vectors with string streams standing in for stdout and stderr, so
 * no child process is involved. Usage mistakes exit with 2 and unreadable or invalid descriptions
 * with 1. Generated Macs are checked two ways: the JSON printed with --print, and the Mac built
 * into a temporary folder and opened as a host. Building the repository's demo description checks
 * the bundles, links and signatures it contains.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <variant>

#include "StandinTestSupport.h"
#include "platform/Host.h"
#include "standin/builder/ScaleGenerator.h"
#include "standin/builder/SimmacCommand.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tarnwick::testing {
namespace {

struct CommandRun {
    int exitCode;
    std::string out, err;
};

// Captures both streams whole, so a test can count the lines of an error or require an empty
// stderr.
CommandRun simmac(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int exitCode = standin::runSimmacCommand(arguments, out, err);
    return {exitCode, out.str(), err.str()};
}

TEST(SimmacCommand, UsageErrorsExitWithTwo) {
    // Each case breaks the usage: no command, an unknown command, a missing argument, a
    // non-numeric count, no destination, --print together with a destination, or an unknown
    // option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"build", "only-one-argument"},
        {"generate", "/tmp/x"},
        {"generate", "--apps", "many", "/tmp/x"},
        {"generate", "--apps", "3"},
        {"generate", "--apps", "3", "--print", "/tmp/x"},
        {"generate", "--apps", "3", "--colour", "/tmp/x"},
    };
    for (const auto& arguments : cases) {
        auto run = simmac(arguments);
        // The first argument labels a failure, and "(none)" stands in for the empty case.
        EXPECT_EQ(run.exitCode, 2) << (arguments.empty() ? "(none)" : arguments.front());
        EXPECT_NE(run.err.find("usage: tarnwick-simmac"), std::string::npos);
    }
}

TEST(SimmacCommand, HelpPrintsUsageAndSucceeds) {
    for (const char* option : {"--help", "-h"}) {
        auto run = simmac({option});
        EXPECT_EQ(run.exitCode, 0) << option;
        // rfind with position 0 checks that the help text begins with the usage line.
        EXPECT_EQ(run.out.rfind("usage: tarnwick-simmac build", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// A description that cannot be read or parsed fails with one line naming where.
TEST(SimmacCommand, UnreadableOrMalformedDescriptionsFailWithOneLocatedLine) {
    TempDir temp;
    // This prefix opens four levels (the object, "apps", its element and "info") before the run of
    // '[' begins.
    const std::string deepPrefix = R"({"apps": [{"path": "/Applications/A.app", "info": {"x": )";
    struct Case {
        std::string file;
        std::string expected;  // the message after "tarnwick-simmac: "
    };
    // Each case pairs a description file with the error text expected for it; parse errors carry
    // line:column after the file name.
    const std::vector<Case> cases = {
        {temp.makeDir("folder.json"), temp / "folder.json" + ": Is a directory"},
        {temp / "missing.json", temp / "missing.json" + ": No such file or directory"},
        {temp.writeFile("syntax.json", "{\n  \"apps\": [1,\n}"),
         temp / "syntax.json" + ":3:1: syntax error while parsing value - unexpected '}'"},
        {temp.writeFile("empty.json", ""), temp / "empty.json" + ":1:1: syntax error"},
        // Levels: the object, "apps", its element, "info", then the arrays; the 253rd array is one
        // too many.
        {temp.writeFile("deep.json",
                        deepPrefix + std::string(5000, '[') + std::string(5000, ']') + "}}]}"),
         temp / "deep.json" + ":1:" + std::to_string(deepPrefix.size() + 253) +
             ": objects and arrays are nested more than 256 levels deep"},
    };
    for (const auto& c : cases) {
        // Check and build must fail with the same message for each bad file.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"check", c.file}, {"build", c.file, temp / "mac"}}) {
            auto run = simmac(arguments);
            EXPECT_EQ(run.exitCode, 1) << c.file;
            EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
            // The message begins with the program's prefix, and exactly one newline means it is a
            // single line.
            EXPECT_EQ(run.err.rfind("tarnwick-simmac: ", 0), 0u) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
    // A failed build must leave no destination folder behind.
    EXPECT_FALSE(fs::exists(temp / "mac"));
}

TEST(SimmacCommand, BuildReportsTheProblemAndItsLocation) {
    TempDir temp;
    // "lyout" is not a key the description accepts, so the build names it with its location inside
    // the document.
    const std::string file = temp.writeFile(
        "mac.json", R"({"apps": [{"path": "/Applications/A.app", "lyout": "mac"}]})");
    auto run = simmac({"build", file, temp / "mac"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("at \"/apps/0/lyout\": unknown key"), std::string::npos) << run.err;
    // A document that stops after "{" also fails the build with 1.
    EXPECT_EQ(simmac({"build", temp.writeFile("bad.json", "{"), temp / "mac"}).exitCode, 1);
}

// Generation depends only on the options and the seed: the same seed prints identical text, and
// another seed prints something different.
TEST(SimmacCommand, GeneratesTheSameScaleMacForTheSameSeed) {
    auto first = simmac({"generate", "--apps", "12", "--seed", "7", "--print"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(simmac({"generate", "--apps", "12", "--seed", "7", "--print"}).out, first.out);
    EXPECT_NE(simmac({"generate", "--apps", "12", "--seed", "8", "--print"}).out, first.out);

    const json description = json::parse(first.out);
    EXPECT_EQ(description["apps"].size(), 12u);

    TempDir temp;
    // Without --print the same options build the Mac into the destination folder.
    auto built = simmac({"generate", "--apps", "12", "--seed", "7", temp / "scale"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_TRUE(std::holds_alternative<Host>(openSimulatedHost(temp / "scale")));
    // Every generated bundle is in place with its Info.plist, and the signed ones verify.
    for (const auto& app : description["apps"]) {
        std::string path = app["path"].get<std::string>();
        // Every app path begins with "/", so "scale" + "/Applications/X.app" names the bundle
        // inside the built Mac.
        const std::string bundle = temp / ("scale" + path);
        EXPECT_TRUE(fs::is_regular_file(bundle + "/Contents/Info.plist")) << path;
        if (app["signature"].is_object()) {
            auto verify =
                runProgram(temp / "scale/usr/bin/codesign", {"--verify", "--strict", bundle});
            EXPECT_EQ(verify.exitCode, 0) << verify.err;
        }
    }
}

// Small and empty counts still make a valid Mac; --apps 0 makes one without applications.
TEST(SimmacCommand, GeneratesSmallAndEmptyMacs) {
    const std::vector<std::vector<std::string>> cases = {
        {"--apps", "1"},
        {"--apps", "4"},
        {"--apps", "3", "--orphans", "0", "--files-per-app", "0"},
        {"--apps", "0"},
        {"--apps", "0", "--orphans", "2"},
    };
    for (const auto& options : cases) {
        std::vector<std::string> arguments{"generate"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("--print");
        auto printed = simmac(arguments);
        // Every case starts with "--apps", so options[1] is always the app count.
        ASSERT_EQ(printed.exitCode, 0) << options[1] << printed.err;
        const json description = json::parse(printed.out);
        EXPECT_EQ(description["apps"].size(), std::stoul(options[1]));

        TempDir temp;
        // The final "--print" is replaced by a destination, so the Mac that is built uses exactly
        // the options whose output was just checked.
        arguments.back() = temp / "mac";
        auto built = simmac(arguments);
        EXPECT_EQ(built.exitCode, 0) << options[1] << " " << options.size() << ": " << built.err;
        EXPECT_TRUE(std::holds_alternative<Host>(openSimulatedHost(temp / "mac")));
    }
}

// Uninstalled applications' bulk leftovers come on top of the same Mac, spread
// over the user's and the system's Library in folders of at most 100 files.
TEST(SimmacCommand, GeneratesBulkLeftoversOfUninstalledApplications) {
    // The same options with and without --orphan-files, so the bulk files can be separated out and
    // the rest compared.
    auto plain = simmac({"generate", "--apps", "2", "--orphans", "3", "--print"});
    auto bulky =
        simmac({"generate", "--apps", "2", "--orphans", "3", "--orphan-files", "250", "--print"});
    ASSERT_EQ(bulky.exitCode, 0) << bulky.err;
    json withBulk = json::parse(bulky.out);
    json withoutBulk = json::array();
    std::map<std::string, int> perFolder;
    std::set<std::string> places;
    for (const auto& file : withBulk["files"]) {
        const auto path = file["path"].get<std::string>();
        // Bulk files are told apart by "/item" in their path; every other file belongs to the
        // plain description.
        if (path.find("/item") == std::string::npos) {
            withoutBulk.push_back(file);
            continue;
        }
        // The folder is the path up to its last '/', and the place is that folder's parent, so
        // files split over several folders count toward one place.
        const auto folder = path.substr(0, path.rfind('/'));
        ++perFolder[folder];
        places.insert(folder.substr(0, folder.rfind('/')));
    }
    withBulk["files"] = withoutBulk;
    // Without the bulk files the description equals the plain one, so adding bulk changes nothing
    // else in the generated Mac.
    EXPECT_EQ(withBulk, json::parse(plain.out));
    int total = 0;
    for (const auto& [folder, count] : perFolder) {
        EXPECT_LE(count, 100) << folder;
        total += count;
    }
    // Three orphans with 250 files each give 750 files.
    EXPECT_EQ(total, 3 * 250);
    // Each orphan spreads over four places, 3 × 4 = 12, and exactly one place per orphan lies
    // under the system's /Library.
    EXPECT_EQ(places.size(), 3u * 4);
    EXPECT_EQ(std::count_if(places.begin(), places.end(),
                            [](const std::string& p) { return p.starts_with("/Library/"); }),
              3);

    TempDir temp;
    auto built = simmac(
        {"generate", "--apps", "2", "--orphans", "3", "--orphan-files", "250", temp / "mac"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    // The built Mac must hold the same 750 files on disk; only regular files whose names begin
    // with "item" are counted.
    int items = 0;
    for (const auto& entry : fs::recursive_directory_iterator(temp / "mac"))
        if (entry.is_regular_file() && entry.path().filename().string().starts_with("item"))
            ++items;
    EXPECT_EQ(items, 3 * 250);
}

// The demo description in the repository builds and holds what it promises.
TEST(DemoMac, Builds) {
    // TARNWICK_DEMO_DESCRIPTION is the path to the demo description, given to the build as a
    // macro.
    const fs::path demo = fs::path(TARNWICK_DEMO_DESCRIPTION);
    std::ifstream in(demo);
    ASSERT_TRUE(in) << demo;
    const json description = json::parse(in);
    BuiltMac mac(description);

    int thirdParty = 0;
    for (const auto& app : description["apps"]) {
        const std::string identifier = app["info"]["CFBundleIdentifier"];
        // Identifiers beginning with "com.apple." in either case do not count as third-party.
        if (identifier.rfind("com.apple.", 0) != 0 && identifier.rfind("COM.APPLE.", 0) != 0)
            ++thirdParty;
    }
    EXPECT_GE(thirdParty, 15);
    // Bundles that are hidden, nested in other bundles or wrapped, and an uninstall script, must
    // all exist as files in the built Mac.
    for (const char* path :
         {"Applications/Lumenworks Suite/Extras/Lumen Legacy Importer.app/Contents/Info.plist",
          "Applications/Lumenworks Suite/.Lumen Agent.app/Contents/Info.plist",
          "Applications/.Shadowbyte Updater.app/Contents/Info.plist",
          "Users/alex/Applications/Orchard Tiles.app/Wrapper/Orchard Tiles.app/Info.plist",
          "Applications/Tidewater Backup.app/Contents/Resources/uninstall.sh"})
        EXPECT_TRUE(fs::is_regular_file(mac / path)) << path;
    EXPECT_TRUE(fs::is_symlink(mac / "Applications/Kestrel.app"));
    // This bundle's strict verification is expected to fail with exit code 1.
    auto modified =
        runProgram(mac / "usr/bin/codesign",
                   {"--verify", "--strict", mac / "Applications/Copperleaf Studio.app"});
    EXPECT_EQ(modified.exitCode, 1);
}

}  // namespace
}  // namespace tarnwick::testing
